#include "platform/ui/RemoteImage.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/DownloadCache.h"

namespace ui {

namespace {

constexpr size_t kDecodedKept = 96;
constexpr double kTimeoutSeconds = 15;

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

void Keep(const std::string& url, const gfx::ImagePtr& image) {
    std::lock_guard<std::mutex> l(decodedMutex);
    decoded.emplace_front(url, image);
    if (decoded.size() > kDecodedKept) decoded.pop_back();
}

bool Fetchable(const std::optional<std::string>& url) {
    return url && (url->rfind("http://", 0) == 0 || url->rfind("https://", 0) == 0);
}

template <typename V, typename Apply>
void Fetch(const std::shared_ptr<V>& view, const std::optional<std::string>& url, Apply apply) {
    if (!Fetchable(url)) {
        Waiting().erase(view.get());
        return;
    }
    if (auto image = Decoded(*url)) {
        Waiting().erase(view.get());
        apply(view.get(), image);
        return;
    }
    const unsigned long long ticket = ++nextTicket;
    Waiting()[view.get()] = Wait{*url, ticket};
    std::weak_ptr<V> weak = view;
    const View* key = view.get();
    const std::string address = *url;
    ++pending;
    plat::DispatchQueue::Global()->Async([weak, key, address, ticket, apply] {
        gfx::ImagePtr image;
        if (auto path = plat::DownloadCache::Shared().Download(address, kTimeoutSeconds))
            image = gfx::Image::FromFile(*path);
        if (image) Keep(address, image);
        plat::RunLoop::Main().Post([weak, key, ticket, image, apply] {
            --pending;
            auto it = Waiting().find(key);
            if (it == Waiting().end() || it->second.ticket != ticket) return;
            Waiting().erase(it);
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
    Waiting().erase(view);
}

int PendingRemoteImages() {
    return pending.load();
}

}  // namespace ui
