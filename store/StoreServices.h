#pragma once
// What the store reaches in other subsystems, kept behind small seams: the
// login dialog (accounts) and the room that may host the store as a dialog.

#include <functional>

namespace ui {
class ViewController;
}

// The live room answers it when it hosts the store as a dialog.
class StoreRoomHost {
  public:
    virtual ~StoreRoomHost() = default;
    // Closes the room's dialog and opens the deposit screen.
    virtual void helpToRechage() = 0;
};

struct StoreServices {
    // Presents the login dialog from `presenter` (the tab manager's parent
    // screen); the accounts library installs it.
    std::function<void(ui::ViewController* presenter)> showLoginDialog;
    // Asks the room hosting the store as a dialog (`modalParent`) to close it
    // and open the deposit screen; false when `modalParent` is no room. The
    // client installs it (the room is out of the store's reach).
    std::function<bool(ui::ViewController* modalParent)> helpToRechage;

    static StoreServices& shared();
};
