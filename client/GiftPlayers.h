#pragma once
// The gift library behind the room's gift seams: the shared gift resource
// manager and the engine animation players, and a count of what they played.

#include <memory>

#include "gift/GiftAnimView.h"
#include "gift/GiftResourceManager.h"
#include "room/RoomServices.h"

namespace client {

// The shared gift resource manager as the room's gift cache.
class SharedGiftResources : public room::GiftResources, public ::GiftResourceManagerDelegate {
  public:
    ~SharedGiftResources() override;
    bool update(ui::View* over) override;
    void setDelegate(room::GiftResourceManagerDelegate* d) override;
    void pause() override;
    void getFilePathAsyncOnComplete(
        const std::string& url,
        std::function<void(const std::optional<std::string>&)> done) override;
    void updateDidFinished() override;

  private:
    room::GiftResourceManagerDelegate* delegate_ = nullptr;  // not owned
};

// One engine gift player as the room's gift animation; counts what it played.
class EngineGiftAnim : public room::GiftAnimView {
  public:
    explicit EngineGiftAnim(std::unique_ptr<::GiftAnimView> view) : view_(std::move(view)) {}
    void runAnimSync() override;
    void onStop() override;
    ::GiftAnimView* player() const { return view_.get(); }

  private:
    std::unique_ptr<::GiftAnimView> view_;
};

// Animations run through the real players since start, by outcome.
struct GiftPlayCounts {
    int started = 0;
    int played = 0;  // ended after the engine ran its time
    int failed = 0;  // no resource, no package entry or no scene
};
GiftPlayCounts giftPlayCounts();

std::shared_ptr<room::GiftResources> makeGiftResources();
std::shared_ptr<room::GiftAnimView> makeGiftAnimView(room::GiftAnimKind kind, ui::View* parent,
                                                     std::shared_ptr<service::GiftMsgInfo> msg);

}  // namespace client
