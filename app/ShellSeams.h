#pragma once
// What the shell asks of subsystems that live in other libraries: the room
// screen and the UnionPay plugin. Each has a factory that the owning library
// replaces at start-up; the defaults are stand-ins that only record.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"

class RUXOViewController;

// The live room as the root screen sees it.
class VideoChatScreen : public RUXOBaseViewController {
  public:
    int roomID = 0;
    int actorLevel = 0;
    int richLevel = 0;
    std::string nickName;
    RUXOViewController* parent = nullptr;  // not owned

    virtual void changeRoom(int roomId) = 0;
    // The performer's name as the room shows it now (the owner message
    // replaces the one the hall gave).
    virtual std::string performerNickName() const { return nickName; }
    // The room's left buttons, shown once the room has slid in.
    virtual ui::View* leftRoomBts() = 0;

    using Factory = std::function<std::shared_ptr<VideoChatScreen>()>;
    static Factory& factory();
    static Factory defaultFactory();
};

// Stand-in room: an empty screen that records the room changes asked of it.
class RecordingVideoChatScreen : public VideoChatScreen {
  public:
    void loadView() override;
    void changeRoom(int roomId) override { changedRooms.push_back(roomId); }
    ui::View* leftRoomBts() override;
    std::vector<int> changedRooms;

  private:
    ui::ViewPtr leftButtons_;
};

class RUXOUPPayPluginDelegate {
  public:
    virtual ~RUXOUPPayPluginDelegate() = default;
    virtual void RUXOUPPayResult(const std::string& result) = 0;
};

class UPPayPlugin {
  public:
    virtual ~UPPayPlugin() = default;
    RUXOUPPayPluginDelegate* delegate = nullptr;  // not owned
    virtual void showFromViewController(const std::string& tradeNumber, ui::ViewController* vc) = 0;

    using Factory = std::function<std::shared_ptr<UPPayPlugin>()>;
    static Factory& factory();
    static Factory defaultFactory();
};

// Stand-in plugin: records the trade numbers; tests answer through the delegate.
class RecordingUPPayPlugin : public UPPayPlugin {
  public:
    void showFromViewController(const std::string& tradeNumber, ui::ViewController*) override {
        tradeNumbers.push_back(tradeNumber);
    }
    std::vector<std::string> tradeNumbers;
};

// The account and store screens the shell opens. The defaults make empty
// screens titled after what they stand for, so the shell's own paths
// (presenting, delegates) run unchanged; the accounts and store libraries
// replace them at start-up.
struct ShellScreens {
    using ScreenPtr = std::shared_ptr<ui::ViewController>;
    // RUXOLoginViewController with its login-state delegate.
    std::function<ScreenPtr(std::function<void()> loginStatusChanged)> makeLoginScreen;
    // RUXONewNameCardViewController for a user (0: the logged-in user).
    std::function<ScreenPtr(int userId)> makeNameCard;
    // MoreSettingsViewController; the callbacks are helpToLoginOrRegister and helpToLoginOut.
    std::function<ScreenPtr(std::function<void()> loginOrRegister, std::function<void()> logout)>
        makeSettings;
    // RUXOAnnouncementViewController.
    std::function<ScreenPtr(const std::string& title, const std::string& url)> makeAnnouncement;
    // TaskListViewController and the user search (RUXOAttentionListViewController, style 2).
    std::function<ScreenPtr()> makeTaskList;
    std::function<ScreenPtr()> makeUserSearch;
    // RUXOStoreViewController as a room opens it: titled, its modal parent the
    // room, its tables inset for the dialog, on its car page or its
    // membership page.
    std::function<ScreenPtr(const std::string& title, ui::ViewController* modalParent,
                            bool carPage)>
        makeRoomStore;
    // RUXOLoginPromptViewManager showLoginPrompt: over a view.
    std::function<void(ui::View* parent)> showLoginPrompt;
    // RUXOLoginPromptViewManager showRegisterPanel for a screen; `changed`
    // runs after a login or registration made there.
    std::function<void(ui::ViewController* host, std::function<void()> changed)> showRegisterPanel;
    // RUXOLoginPromptViewManager showLoginPrompt: of a screen, over `parent`;
    // `changed` runs after a login or registration made there.
    std::function<void(ui::ViewController* host, ui::View* parent, std::function<void()> changed)>
        showScreenLoginPrompt;

    static ShellScreens& shared();
    static ShellScreens defaults();
};

// Answered by the live room when it hosts the store as a dialog: the store's
// "Deposit" leaves through the room, which closes the dialog first and then
// opens the deposit screen.
class StoreRoomHost {
  public:
    virtual ~StoreRoomHost() = default;
    virtual void helpToRechage() = 0;
};

// Answered by the tasks screen: a follow made from a profile card pushed
// over it completes its follow task.
class TaskCompletionTarget {
  public:
    virtual ~TaskCompletionTarget() = default;
    virtual void CompleteTheTask() = 0;
};
