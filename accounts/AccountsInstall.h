#pragma once
// Puts the account screens and partner accounts in place of the shell's
// stand-ins (called once at start-up, and by tests).

void InstallAccounts();
