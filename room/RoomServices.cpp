#include "room/RoomServices.h"

#include "gift/GiftAnimView.h"
#include "gift/GiftResourceManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "player/VideoPlayer.h"

namespace room {

namespace {

// The shared gift resource cache, as the room uses it.
class CacheGiftResources : public GiftResources, public ::GiftResourceManagerDelegate {
  public:
    bool update(ui::View* over) override {
        return ::GiftResourceManager::getInstance()->update(over);
    }
    void setDelegate(room::GiftResourceManagerDelegate* delegate) override {
        delegate_ = delegate;
        ::GiftResourceManager::getInstance()->setDelegate(delegate ? this : nullptr);
    }
    void pause() override {
        delegate_ = nullptr;
        ::GiftResourceManager::getInstance()->pause();
    }
    void getFilePathAsyncOnComplete(
        const std::string& url,
        std::function<void(const std::optional<std::string>&)> done) override {
        if (url.empty()) {
            done(std::nullopt);
            return;
        }
        ::GiftResourceManager::getInstance()->getFilePathAsync(
            url, [done](std::optional<std::string> path) { done(path); });
    }
    void updateDidFinished() override {
        if (auto* d = delegate_) d->updateDidFinished();
    }

  private:
    room::GiftResourceManagerDelegate* delegate_ = nullptr;  // not owned
};

// One of the gift library's players behind the room's interface.
class GiftPlayer : public GiftAnimView {
  public:
    explicit GiftPlayer(std::unique_ptr<::GiftAnimView> view) : view_(std::move(view)) {}
    void runAnimSync() override { view_->runAnimSync(); }
    void onStop() override { view_->onStop(); }

  private:
    std::unique_ptr<::GiftAnimView> view_;
};

std::unique_ptr<::GiftAnimView> MakePlayer(GiftAnimKind kind, ui::View* parent,
                                           std::shared_ptr<service::GiftMsgInfo> msg) {
    switch (kind) {
        case GiftAnimKind::GifEngine:
            return std::make_unique<GiftGifEngineAnimView>(parent, std::move(msg));
        case GiftAnimKind::SWF:
            return std::make_unique<GiftSWFAnimView>(parent, std::move(msg));
        case GiftAnimKind::Sequence:
            return std::make_unique<GiftSequenceAnimView>(parent, std::move(msg));
        case GiftAnimKind::Shape:
            return std::make_unique<GiftShapeAnimView>(parent, std::move(msg));
        case GiftAnimKind::Particle:
            break;
    }
    return std::make_unique<GiftParticleAnimView>(parent, std::move(msg));
}

class VideoPlayerAdapter : public RoomStreamPlayer {
  public:
    explicit VideoPlayerAdapter(VideoView* view) : player_(view) {}
    void playVideo(const std::string& address) override { player_.playVideo(address); }
    void stopVideo() override { player_.stopVideo(); }

  private:
    VideoPlayer player_;
};

}  // namespace

RoomServices& RoomServices::shared() {
    static RoomServices services = defaults();
    return services;
}

RoomServices RoomServices::defaults() {
    RoomServices s;
    s.giftResources = std::make_shared<CacheGiftResources>();
    s.makeGiftAnimView = [](GiftAnimKind kind, ui::View* parent,
                            std::shared_ptr<service::GiftMsgInfo> msg) {
        return std::make_shared<GiftPlayer>(MakePlayer(kind, parent, std::move(msg)));
    };
    s.makePlayer = [](VideoView* view) -> std::unique_ptr<RoomStreamPlayer> {
        return std::make_unique<VideoPlayerAdapter>(view);
    };
    return s;
}

}  // namespace room
