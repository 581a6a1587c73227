/*
 * Finds or downloads the local file for a URL, and refreshes cached gift images once a week. The
 * constructor decides whether a refresh is due; check then fills a suspended queue in the
 * background, and update resumes it, at once or after the user's answer. Operation counts come
 * back to the main thread to move the bar, and a count of zero records the time and tells the
 * delegate. pause suspends the queue again without recording anything, so a later update can go
 * on.
 */
#include "gift/GiftResourceManager.h"

#include "app/Overlays.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/Reachability.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/SystemRequests.h"

namespace {

std::mutex gInstanceMutex;
std::shared_ptr<GiftResourceManager> gInstance;

// A hostile list cannot make the refresh queue grow without end.
constexpr size_t kMaxListedGifts = 4096;

const char* const kRefreshKeys[] = {"giftIconIphoneResURL", "giftSmallIconIphoneResURL",
                                    "giftGifIphoneResURL"};

}  // namespace

// The plain pointer is good until releaseInstance, unless the caller also holds a shared
// reference. A call after that makes a new manager, which reads the saved time again.
GiftResourceManager* GiftResourceManager::getInstance() {
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (!gInstance) gInstance.reset(new GiftResourceManager());
    return gInstance.get();
}

void GiftResourceManager::releaseInstance() {
    std::shared_ptr<GiftResourceManager> old;
    {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        // Only the swap is done under the lock; hiding the overlay and a possible destruction
        // happen after it is free.
        old.swap(gInstance);
    }
    // Background work holds its own reference; the last one ends the manager.
    if (old) old->hideUpdatedView();
}

GiftResourceManager::GiftResourceManager() {
    auto& defaults = plat::UserDefaults::Standard();
    double last = defaults.doubleForKey(kLastUpdateTimeKey);
    double now = plat::WallTime();
    // No time saved yet: the week starts now, and without a queue the refresh methods do nothing.
    if (last == 0) {
        defaults.setDoubleForKey(now, kLastUpdateTimeKey);
        defaults.synchronize();
        return;
    }
    // Decided only here: a refresh 8 days ago (691200 seconds) is due again, one 6 days ago
    // (518400) is not, and a manager that lives past the week does not look again.
    if (last < now - kUpdatePeriod) {
        bNeedUpdate = true;
        totalCount = 0;
        updateQueue = plat::OperationQueue::Create("giftUpdate", kMaxConcurrentDownloads);
        updateQueue->SetSuspended(true);
    }
}

GiftResourceManager::~GiftResourceManager() {
    if (updateQueue) {
        // The observer goes first, so the cancelling below reports no counts.
        updateQueue->SetOperationCountObserver({});
        updateQueue->CancelAllOperations();
    }
    // Others may still hold the alert, and it must not call back into a destroyed manager.
    if (alert_) alert_->delegate = nullptr;
}

void GiftResourceManager::check() {
    // Operations still waiting from an earlier collection are kept, not queued a second time.
    if (!bNeedUpdate || !updateQueue || updateQueue->OperationCount() > 0) return;
    if (checking_.exchange(true)) return;  // one collection at a time
    auto self = shared_from_this();
    plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([self] {
        self->collectOperations();
        // Cleared after a failed collection too, so the next check can try again.
        self->checking_ = false;
    });
}

void GiftResourceManager::collectOperations() {
    service::HttpRequestGiftList request;
    auto answer = service::HttpSyncRequest::requestWithPostObject(request);
    if (!answer) return;
    auto json = service::parseJSONObject(*answer);
    if (!json) return;
    auto tag = service::answerTagCode(*json);
    if (tag != 0) return;
    auto list = json->find("giftList");
    if (list == json->end() || !list->is_array()) return;

    auto& cache = plat::DownloadCache::Shared();
    // The manager owns the queue and the queue its blocks; a strong reference in a block would
    // keep the manager alive while the queue is suspended.
    std::weak_ptr<GiftResourceManager> weak = shared_from_this();
    size_t listed = 0;
    for (const auto& entry : *list) {
        // Entries of the wrong type count as well. With three keys each, at most 4096 * 3 = 12288
        // operations are queued.
        if (++listed > kMaxListedGifts) break;
        if (!entry.is_object()) continue;
        for (const char* key : kRefreshKeys) {
            auto it = entry.find(key);
            if (it == entry.end() || !it->is_string()) continue;
            std::string url = it->get<std::string>();
            // Only files already in the cache are refreshed; the others are downloaded when first
            // asked for.
            if (url.empty() || !cache.CachedPath(url)) continue;
            updateQueue->AddOperationWithBlock([weak, url] {
                if (auto self = weak.lock()) self->giftUpdateOperation(url);
            });
        }
    }
    // Stored before filled_, which update tests first, so update does not see the flag without its
    // total.
    totalCount = static_cast<int>(updateQueue->OperationCount());
    filled_ = true;
}

void GiftResourceManager::giftUpdateOperation(const std::string& url) {
    // The result is not looked at: a failed download counts as progress like a good one.
    service::HttpSyncRequest::downloadToCacheWithUrl(url);
}

bool GiftResourceManager::update(ui::View* view) {
    if (!bNeedUpdate || !updateQueue || !filled_ || totalCount <= 0) return false;
    if (updateQueue->OperationCount() == 0 || !updateQueue->IsSuspended()) return false;
    // Offline, nothing is changed or recorded, so a later update can still start the refresh.
    if (!RUXOTools::isNetworkConnection()) return false;

    if (plat::Reachability::CurrentStatus() == plat::NetworkStatus::ReachableViaWiFi) {
        showUpdateView(view);
        // Resumed only after showUpdateView has set the observer; otherwise the final count of
        // zero could be missed and the refresh would not end.
        updateQueue->SetSuspended(false);
    } else {
        parentView = view ? view->weak_from_this() : std::weak_ptr<ui::View>();
        alert_ = std::make_shared<ui::AlertView>(kUpdateTitle, "", this, std::string("忽略"),
                                                 std::vector<std::string>{"更新"});
        alert_->show();
    }
    return true;
}

void GiftResourceManager::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert == alert_.get()) alert_.reset();
    auto view = parentView.lock();
    parentView.reset();
    // Index 1 is the update button, the only one beside the cancel button; every other index is a
    // skip.
    if (index == 1) {
        showUpdateView(view.get());
        updateQueue->SetSuspended(false);
    } else {
        // Skipped until next week; the operations stay suspended.
        queueDidFinished();
    }
}

void GiftResourceManager::showUpdateView(ui::View* view) {
    std::weak_ptr<GiftResourceManager> weak = shared_from_this();
    // Counts arrive on the queue's threads; the overlay and the delegate are
    // touched on the main thread only.
    updateQueue->SetOperationCountObserver([weak](size_t n) {
        plat::DispatchAsyncMain([weak, n] {
            if (auto self = weak.lock()) self->operationCountChanged(n);
        });
    });
    observing_ = true;
    updateView = std::make_unique<ProgressView>(view);
    updateView->show(kUpdateText);
    // Resumed after a pause: the bar starts where the refresh stopped.
    size_t left = updateQueue->OperationCount();
    // With 10 in total and 4 left the bar starts at 1 - 4 / 10 = 0.6.
    if (totalCount > 0 && left < static_cast<size_t>(totalCount)) {
        updateView->getProgressView()->setProgress(1.0f - static_cast<float>(left) /
                                                              static_cast<float>(totalCount));
    }
}

void GiftResourceManager::operationCountChanged(size_t n) {
    // A change posted before the overlay went away is stale.
    if (!observing_) return;
    if (updateView && totalCount > 0) {
        float progress = 1.0f - static_cast<float>(n) / static_cast<float>(totalCount);
        updateView->getProgressView()->setProgress(progress);
    }
    if (n == 0) queueDidFinished();
}

void GiftResourceManager::hideUpdatedView() {
    if (!updateView) return;
    if (observing_) {
        updateQueue->SetOperationCountObserver({});
        // Removing the observer does not recall counts already posted to the main thread; this
        // flag makes them ignored.
        observing_ = false;
    }
    updateView->hide();
    updateView.reset();
}

void GiftResourceManager::queueDidFinished() {
    // Reached by a finished refresh and by a skipped one; both count as this week's.
    bNeedUpdate = false;
    auto& defaults = plat::UserDefaults::Standard();
    defaults.setDoubleForKey(plat::WallTime(), kLastUpdateTimeKey);
    defaults.synchronize();
    hideUpdatedView();
    if (auto* d = delegate_) {
        // Cleared before the call, so the end is told once and a delegate set from inside the
        // callback is kept.
        delegate_ = nullptr;
        d->updateDidFinished();
    }
}

void GiftResourceManager::pause() {
    if (alert_) {
        // Unanswered: nothing is recorded and the operations stay suspended.
        auto alert = std::move(alert_);
        // Detached before the dismissal, which could otherwise arrive as a skip and put the
        // refresh off for a week.
        alert->delegate = nullptr;
        alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex, false);
        parentView.reset();
        delegate_ = nullptr;
        return;
    }
    if (!updateQueue || updateQueue->OperationCount() == 0 || updateQueue->IsSuspended()) return;
    updateQueue->SetSuspended(true);
    hideUpdatedView();
    delegate_ = nullptr;
}

std::optional<std::string> GiftResourceManager::getFilePathSync(const std::string& url) {
    if (url.empty()) return std::nullopt;
    if (auto path = plat::DownloadCache::Shared().CachedPath(url)) return path;
    return service::HttpSyncRequest::downloadToCacheWithUrl(url);
}

void GiftResourceManager::getFilePathAsync(
    const std::string& url, std::function<void(std::optional<std::string>)> onComplete) {
    if (!onComplete) return;
    if (!url.empty()) {
        if (auto path = plat::DownloadCache::Shared().CachedPath(url)) {
            // The callback runs before this method returns, so the caller's state must be ready
            // for it.
            onComplete(path);
            return;
        }
    }
    // An empty URL goes this way too, so its empty answer also comes later on the main thread. The
    // block does not hold the manager, which may be released meanwhile.
    plat::DispatchQueue::Global(plat::QueuePriority::Default)
        ->Async([url, onComplete = std::move(onComplete)]() mutable {
            std::optional<std::string> path;
            if (!url.empty()) path = service::HttpSyncRequest::downloadToCacheWithUrl(url);
            plat::DispatchAsyncMain(
                [path, onComplete = std::move(onComplete)] { onComplete(path); });
        });
}
