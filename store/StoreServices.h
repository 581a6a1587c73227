#pragma once
// What the store reaches in other subsystems, kept behind small seams: the
// login dialog (accounts).

#include <functional>

namespace ui {
class ViewController;
}

struct StoreServices {
    // Presents the login dialog from `presenter` (the tab manager's parent
    // screen); the accounts library installs it.
    std::function<void(ui::ViewController* presenter)> showLoginDialog;

    static StoreServices& shared();
};
