#pragma once
// The one way gift code turns a resource URL into a local file (the HTTP
// client's download cache), and the weekly refresh of the cached gift images:
// the refresh operations wait on a suspended queue of four until the room
// starts them, on Wi-Fi at once, otherwise after the user agreed.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Dispatch.h"
#include "platform/ui/AlertView.h"

class ProgressView;

class GiftResourceManagerDelegate {
  public:
    virtual ~GiftResourceManagerDelegate() = default;
    // Main thread: the refresh ended or was skipped.
    virtual void updateDidFinished() = 0;
};

class GiftResourceManager : public ui::AlertViewDelegate,
                            public std::enable_shared_from_this<GiftResourceManager> {
  public:
    static constexpr const char* kLastUpdateTimeKey = "giftLastUpdateTime";
    static constexpr double kUpdatePeriod = 604800;  // one week
    static constexpr int kMaxConcurrentDownloads = 4;
    static constexpr const char* kUpdateTitle = "礼物资源文件需要更新";
    static constexpr const char* kUpdateText = "正在更新礼物资源文件...";

    static GiftResourceManager* getInstance();
    static void releaseInstance();

    ~GiftResourceManager() override;

    // Collects the refresh operations in the background when one is due.
    void check();
    // Main thread. Starts a due refresh over the view (Wi-Fi) or asks the
    // user; true when it did either, false when there is nothing to wait for.
    bool update(ui::View* view);
    // Main thread: returns a running refresh to the suspended state, and
    // takes away a question still waiting for its answer (the view it was
    // asked over is being left; the next update asks again).
    void pause();

    // Blocking: the cached file's path, downloading it first when needed.
    std::optional<std::string> getFilePathSync(const std::string& url);
    // A cached file answers at once on the calling thread; otherwise the
    // download runs in the background and the answer comes on the main thread.
    void getFilePathAsync(const std::string& url,
                          std::function<void(std::optional<std::string>)> onComplete);

    void giftUpdateOperation(const std::string& url);

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

    GiftResourceManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(GiftResourceManagerDelegate* d) { delegate_ = d; }

    // Observers for tests and the room.
    bool needUpdate() const { return bNeedUpdate; }
    int getTotalCount() const { return totalCount; }
    bool isChecking() const { return checking_; }
    std::shared_ptr<plat::OperationQueue> queue() const { return updateQueue; }
    ProgressView* progressView() const { return updateView.get(); }

  private:
    GiftResourceManager();
    void collectOperations();
    void showUpdateView(ui::View* view);
    void hideUpdatedView();
    void queueDidFinished();
    void operationCountChanged(size_t n);

    std::atomic<bool> bNeedUpdate{false};
    std::atomic<int> totalCount{0};
    // Set while the background collection runs; the queue is started only
    // once it is complete, so the progress always has its total.
    std::atomic<bool> checking_{false};
    std::atomic<bool> filled_{false};
    std::shared_ptr<plat::OperationQueue> updateQueue;
    std::unique_ptr<ProgressView> updateView;
    bool observing_ = false;
    // Where the overlay goes once the user agreed; not owned, so it may be
    // gone by the time the answer comes.
    std::weak_ptr<ui::View> parentView;
    GiftResourceManagerDelegate* delegate_ = nullptr;  // not owned
    std::shared_ptr<ui::AlertView> alert_;
};
