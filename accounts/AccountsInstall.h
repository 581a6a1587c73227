#pragma once
// Puts the account screens and partner accounts in place of the shell's
// stand-ins (called once at start-up, and by tests).

void InstallAccounts();

#include <functional>

// Logs in again with the saved login through the login dialog's own path
// (not shown); `done` hears whether it succeeded.
void RunAutoLogin(std::function<void(bool)> done);
