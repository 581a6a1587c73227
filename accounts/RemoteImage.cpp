/*
 * Shows a placeholder at once, downloads the picture on a background queue and applies it on the
 * main loop if the view still wants that address.
 */
#include "accounts/RemoteImage.h"

#include <map>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "service/HttpSyncRequest.h"

namespace {

// The address each view asked for last (main thread only).
std::map<const ui::View*, std::string>& Wanted() {
    static std::map<const ui::View*, std::string> wanted;
    return wanted;
}

template <typename V, typename Apply>
void Fetch(const std::shared_ptr<V>& view, const std::optional<std::string>& url, Apply apply) {
    if (!view) return;
    // Anything but an http or https address cancels the view's pending request, so an earlier
    // download cannot replace the placeholder.
    if (!url || url->empty() || (url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0)) {
        Wanted().erase(view.get());
        return;
    }
    Wanted()[view.get()] = *url;
    // Weak, so a download does not keep a closed page's view alive; the raw key is only compared,
    // never dereferenced.
    std::weak_ptr<V> weak = view;
    const ui::View* key = view.get();
    std::string address = *url;
    plat::DispatchQueue::Global()->Async([weak, key, address, apply] {
        gfx::ImagePtr image;
        if (auto path = service::HttpSyncRequest::downloadToCacheWithUrl(address))
            image = gfx::Image::FromFile(*path);
        plat::RunLoop::Main().Post([weak, key, address, image, apply] {
            auto it = Wanted().find(key);
            // Drops outdated results: if a view asks for A and then B, A arrives to find B
            // recorded and is ignored.
            if (it == Wanted().end() || it->second != address) return;
            // Erased even when the download failed or the view is gone, so finished requests leave
            // no entry behind.
            Wanted().erase(it);
            auto v = weak.lock();
            if (v && image) apply(v.get(), image);
        });
    });
}

}  // namespace

void SetRemoteImage(const std::shared_ptr<ui::ImageView>& view,
                    const std::optional<std::string>& url, const std::string& placeholder) {
    if (!view) return;
    view->setImage(gfx::ImageNamed(placeholder));
    Fetch(view, url, [](ui::ImageView* v, const gfx::ImagePtr& img) { v->setImage(img); });
}

void SetRemoteImage(const std::shared_ptr<ui::Button>& button,
                    const std::optional<std::string>& url, const std::string& placeholder) {
    if (!button) return;
    button->setImage(gfx::ImageNamed(placeholder));
    Fetch(button, url, [](ui::Button* b, const gfx::ImagePtr& img) { b->setImage(img); });
}
