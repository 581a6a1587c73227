#pragma once
// What the room screen uses of its neighbours: the gift resource cache, the
// gift animation players, the stream player, the login screens and the root
// screen. Each is a small interface with a stand-in, so the room runs (and is
// tested) before or without the real one; start-up installs the real ones.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "service/GiftInfo.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui
class VideoView;
class RUXOBaseViewController;

namespace room {

class GiftResourceManagerDelegate {
  public:
    virtual ~GiftResourceManagerDelegate() = default;
    virtual void updateDidFinished() = 0;
};

// The shared gift resource cache, as far as the room uses it.
class GiftResources {
  public:
    virtual ~GiftResources() = default;
    // YES when a refresh runs or is offered; its end reaches the delegate.
    virtual bool update(ui::View* over) = 0;
    virtual void setDelegate(GiftResourceManagerDelegate* delegate) = 0;
    virtual void pause() = 0;
    // Calls back exactly once: at once when cached, else on the main loop
    // after the download (nothing when it failed).
    virtual void getFilePathAsyncOnComplete(
        const std::string& url, std::function<void(const std::optional<std::string>&)> done) = 0;
};

// One gift animation; runAnimSync blocks a worker thread for the whole
// animation, onStop (main thread) ends it early and is a no-op the second time.
class GiftAnimView {
  public:
    virtual ~GiftAnimView() = default;
    virtual void runAnimSync() = 0;
    virtual void onStop() = 0;
};

enum class GiftAnimKind { GifEngine, SWF, Sequence, Shape, Particle };

// The stream player bound to the room's video view.
class RoomStreamPlayer {
  public:
    virtual ~RoomStreamPlayer() = default;
    virtual void playVideo(const std::string& address) = 0;
    virtual void stopVideo() = 0;
};

// The root screen, as the room reaches it (held without ownership).
class RUXORoomParent {
  public:
    virtual ~RUXORoomParent() = default;
    virtual void hideVideoChatViewController() = 0;
    virtual void setSelectionByIndex(int index) = 0;
    virtual void showLoginDialog() = 0;
};

// The room's own login prompt manager, made with the room: the prompt over a
// view of the room, and the login and registration dialogs, which the room
// presents.
class RoomLoginPrompt {
  public:
    virtual ~RoomLoginPrompt() = default;
    virtual void showLoginPrompt(ui::View* parent) = 0;
    virtual void showLoginPanel() = 0;
    virtual void showRegisterPanel() = 0;
};

// The share panel's targets (the partner accounts live with the account
// screens). `closePanel` given at creation hides the panel when a choice is
// done.
class RoomSharer {
  public:
    virtual ~RoomSharer() = default;
    virtual void shareToTarget(int tag, int roomId, const std::string& nickName,
                               const gfx::ImagePtr& screenshot) = 0;
};

struct RoomServices {
    std::shared_ptr<GiftResources> giftResources;
    // GiftAnimView::initWithParentView:andGiftMsg: of the chosen player class.
    std::function<std::shared_ptr<GiftAnimView>(GiftAnimKind, ui::View*,
                                                std::shared_ptr<service::GiftMsgInfo>)>
        makeGiftAnimView;
    std::function<std::unique_ptr<RoomStreamPlayer>(VideoView*)> makePlayer;
    // RUXOLoginPromptViewManager initWithViewController: with the room.
    std::function<std::unique_ptr<RoomLoginPrompt>(ui::ViewController* room)> makeLoginPrompt;
    // The application delegate's registerRemoteNotification.
    std::function<void()> registerRemoteNotification;
    // The QQ membership page (QQVIPViewController), shown as a dialog of its size.
    std::function<std::shared_ptr<ui::ViewController>()> makeQQVipScreen;
    // Opens an address in the system's browser.
    std::function<void(const std::string&)> openURL;
    // A user's cars (MyPropsViewController with bOnlyCarList; 0 the
    // logged-in user) as a dialog over the room.
    std::function<void(ui::ViewController* room, int userId)> showCarList;
    // The share targets of a room.
    std::function<std::shared_ptr<RoomSharer>(RUXOBaseViewController* room,
                                              std::function<void()> closePanel)>
        makeSharer;

    static RoomServices& shared();
    // The stand-ins: no refresh, downloads through the blocking transport,
    // animations that end at once, the real stream player, no login screens.
    static RoomServices defaults();
};

}  // namespace room
