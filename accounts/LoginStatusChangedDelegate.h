#pragma once
// Told that somebody logged in or out; the menu, the room and the tasks
// screen answer it. Callers test whether an object answers it with a
// dynamic_cast, as the original tested the selector.

class LoginStatusChangedDelegate {
  public:
    virtual ~LoginStatusChangedDelegate() = default;
    virtual void loginStatusChanged() = 0;
};
