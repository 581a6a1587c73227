#include "room/views/RemoteImage.h"

#include <functional>
#include <map>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "service/HttpSyncRequest.h"

namespace room {

namespace {

// The address each view asked for last (main thread only).
std::map<const ui::View*, std::string>& Pending() {
    static std::map<const ui::View*, std::string> pending;
    return pending;
}

void Load(const std::shared_ptr<ui::View>& view, const Address& url,
          std::function<void(ui::View*, const gfx::ImagePtr&)> apply) {
    const ui::View* key = view.get();
    if (!url || (url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0)) {
        Pending().erase(key);
        return;
    }
    Pending()[key] = *url;
    std::weak_ptr<ui::View> weak = view;
    plat::DispatchQueue::Global()->Async([weak, key, address = *url, apply] {
        gfx::ImagePtr image;
        if (auto path = service::HttpSyncRequest::downloadToCacheWithUrl(address))
            image = gfx::Image::FromFile(*path);
        plat::RunLoop::Main().Post([weak, key, address, image, apply] {
            auto it = Pending().find(key);
            if (it == Pending().end() || it->second != address) return;
            Pending().erase(it);
            if (auto v = weak.lock(); v && image) apply(v.get(), image);
        });
    });
}

gfx::ImagePtr Placeholder(const std::optional<std::string>& name) {
    return name ? gfx::ImageNamed(*name) : nullptr;
}

}  // namespace

void SetRemoteImage(const std::shared_ptr<ui::ImageView>& view, const Address& url,
                    const std::optional<std::string>& placeholder) {
    if (!view) return;
    if (placeholder) view->setImage(Placeholder(placeholder));
    Load(view, url, [](ui::View* v, const gfx::ImagePtr& img) {
        static_cast<ui::ImageView*>(v)->setImage(img);
    });
}

void SetRemoteButtonImage(const std::shared_ptr<ui::Button>& button, const Address& url,
                          const std::optional<std::string>& placeholder) {
    if (!button) return;
    if (placeholder) button->setImage(Placeholder(placeholder), ui::ControlStateNormal);
    Load(button, url, [](ui::View* v, const gfx::ImagePtr& img) {
        static_cast<ui::Button*>(v)->setImage(img, ui::ControlStateNormal);
    });
}

void SetRemoteButtonBackground(const std::shared_ptr<ui::Button>& button, const Address& url,
                               const std::optional<std::string>& placeholder) {
    if (!button) return;
    if (placeholder) button->setBackgroundImage(Placeholder(placeholder), ui::ControlStateNormal);
    Load(button, url, [](ui::View* v, const gfx::ImagePtr& img) {
        static_cast<ui::Button*>(v)->setBackgroundImage(img, ui::ControlStateNormal);
    });
}

void CancelRemoteImage(const ui::View* view) {
    Pending().erase(view);
}

}  // namespace room
