#include "platform/ui/RemoteImage.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PendingWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/DownloadCache.h"

namespace ui {

namespace {

constexpr size_t kDecodedKept = 96;
constexpr size_t kDecodedBytesKept = 48u << 20;
constexpr double kTimeoutSeconds = 15;

// The queue of picture downloads: a few at a time, so a long list cannot
// start a download (and hold its buffers) for every row at once.
std::shared_ptr<plat::OperationQueue> DownloadQueue() {
    static auto queue = plat::OperationQueue::Create("remoteImages", kMaxConcurrentPictures);
    return queue;
}

// The address each view waits for, with the request's number (main thread only).
struct Wait {
    std::string url;
    unsigned long long ticket;
};
std::map<const View*, Wait>& Waiting() {
    static std::map<const View*, Wait> waiting;
    return waiting;
}
unsigned long long nextTicket = 0;
std::atomic<int> pending{0};

// Tickets some view still waits for, readable off the main thread: a download
// nobody waits for any more is skipped when its turn comes.
std::mutex liveMutex;
std::set<unsigned long long> liveTickets;

bool StillWanted(unsigned long long ticket) {
    std::lock_guard<std::mutex> l(liveMutex);
    return liveTickets.count(ticket) != 0;
}

void Forget(const View* view) {
    auto it = Waiting().find(view);
    if (it == Waiting().end()) return;
    {
        std::lock_guard<std::mutex> l(liveMutex);
        liveTickets.erase(it->second.ticket);
    }
    Waiting().erase(it);
}

// Decoded pictures by address, most recent first: a scrolled list shows them
// again without decoding.
std::mutex decodedMutex;
std::list<std::pair<std::string, gfx::ImagePtr>> decoded;

gfx::ImagePtr Decoded(const std::string& url) {
    std::lock_guard<std::mutex> l(decodedMutex);
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        if (it->first == url) {
            decoded.splice(decoded.begin(), decoded, it);
            return it->second;
        }
    return nullptr;
}

size_t decodedBytes = 0;

size_t BytesOf(const gfx::ImagePtr& image) {
    return image->RGBA().size();
}

void Keep(const std::string& url, const gfx::ImagePtr& image) {
    std::lock_guard<std::mutex> l(decodedMutex);
    decoded.emplace_front(url, image);
    decodedBytes += BytesOf(image);
    while (decoded.size() > 1 &&
           (decoded.size() > kDecodedKept || decodedBytes > kDecodedBytesKept)) {
        decodedBytes -= BytesOf(decoded.back().second);
        decoded.pop_back();
    }
}

bool Fetchable(const std::optional<std::string>& url) {
    return url && (url->rfind("http://", 0) == 0 || url->rfind("https://", 0) == 0);
}

template <typename V, typename Apply>
void Fetch(const std::shared_ptr<V>& view, const std::optional<std::string>& url, Apply apply) {
    Forget(view.get());
    if (!Fetchable(url)) return;
    if (auto image = Decoded(*url)) {
        apply(view.get(), image);
        return;
    }
    const unsigned long long ticket = ++nextTicket;
    Waiting()[view.get()] = Wait{*url, ticket};
    {
        std::lock_guard<std::mutex> l(liveMutex);
        liveTickets.insert(ticket);
    }
    std::weak_ptr<V> weak = view;
    const View* key = view.get();
    const std::string address = *url;
    ++pending;
    // A download waiting for its turn counts as in flight, as a running one does.
    auto waiting = std::make_shared<plat::PendingWork>(plat::PendingKind::Download);
    DownloadQueue()->AddOperationWithBlock([weak, key, address, ticket, apply, waiting] {
        gfx::ImagePtr image;
        if (!StillWanted(ticket)) {
            // Nobody waits for it: nothing to fetch, only the count to settle.
        } else if (auto path = plat::DownloadCache::Shared().Download(address, kTimeoutSeconds,
                                                               kMaxPictureBytes)) {
            gfx::ScopedDecodeLimit limit(kMaxPicturePixels);
            image = gfx::Image::FromFile(*path);
        }
        if (image) Keep(address, image);
        plat::RunLoop::Main().Post([weak, key, ticket, image, apply] {
            --pending;
            auto it = Waiting().find(key);
            if (it == Waiting().end() || it->second.ticket != ticket) return;
            Forget(key);
            auto v = weak.lock();
            if (v && image) apply(v.get(), image);
        });
    });
}

}  // namespace

void SetRemoteImage(const std::shared_ptr<ImageView>& view, const std::optional<std::string>& url,
                    const std::string& placeholder) {
    if (!view) return;
    view->setImage(placeholder.empty() ? nullptr : gfx::ImageNamed(placeholder));
    Fetch(view, url, [](ImageView* v, const gfx::ImagePtr& img) { v->setImage(img); });
}

void SetRemoteImage(const std::shared_ptr<Button>& button, const std::optional<std::string>& url,
                    const std::string& placeholder) {
    if (!button) return;
    button->setImage(placeholder.empty() ? nullptr : gfx::ImageNamed(placeholder));
    Fetch(button, url, [](Button* b, const gfx::ImagePtr& img) { b->setImage(img); });
}

void SetRemoteBackgroundImage(const std::shared_ptr<Button>& button,
                              const std::optional<std::string>& url,
                              const std::string& placeholder) {
    if (!button) return;
    button->setBackgroundImage(placeholder.empty() ? nullptr : gfx::ImageNamed(placeholder));
    Fetch(button, url, [](Button* b, const gfx::ImagePtr& img) { b->setBackgroundImage(img); });
}

void CancelRemoteImage(const View* view) {
    Forget(view);
}

int PendingRemoteImages() {
    return pending.load();
}

}  // namespace ui
