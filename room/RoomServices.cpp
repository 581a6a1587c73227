#include "room/RoomServices.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "player/VideoPlayer.h"
#include "service/HttpSyncRequest.h"

namespace room {

namespace {

class NoRefreshGiftResources : public GiftResources {
  public:
    bool update(ui::View*) override { return false; }
    void setDelegate(GiftResourceManagerDelegate*) override {}
    void pause() override {}
    void getFilePathAsyncOnComplete(
        const std::string& url,
        std::function<void(const std::optional<std::string>&)> done) override {
        // No address, nothing to fetch: the answer still comes later, on the main loop.
        if (url.empty()) {
            plat::DispatchAsyncMain([done] { done(std::nullopt); });
            return;
        }
        plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([url, done] {
            auto path = service::HttpSyncRequest::downloadToCacheWithUrl(url);
            plat::DispatchAsyncMain([path, done] { done(path); });
        });
    }
};

class EndsAtOnceAnimView : public GiftAnimView {
  public:
    void runAnimSync() override {}
    void onStop() override {}
};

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
    s.giftResources = std::make_shared<NoRefreshGiftResources>();
    // Kind, view and gift are ignored: the caller gets a view whose runAnimSync returns at once,
    // so a worker playing it goes straight on.
    s.makeGiftAnimView = [](GiftAnimKind, ui::View*, std::shared_ptr<service::GiftMsgInfo>) {
        return std::make_shared<EndsAtOnceAnimView>();
    };
    s.makePlayer = [](VideoView* view) -> std::unique_ptr<RoomStreamPlayer> {
        return std::make_unique<VideoPlayerAdapter>(view);
    };
    return s;
}

}  // namespace room
