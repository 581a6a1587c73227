#pragma once
// The room's image downloader: shows the placeholder at once, fetches the
// address through the download cache off the main thread and shows the
// picture when it arrives, unless the view asked for another address (or was
// cancelled) in between or is gone.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

namespace room {

using Address = std::optional<std::string>;
// nullopt placeholder: the view keeps what it shows until the picture comes.
void SetRemoteImage(const std::shared_ptr<ui::ImageView>& view, const Address& url,
                    const std::optional<std::string>& placeholder);
// The button's image, or its background image, for the normal state.
void SetRemoteButtonImage(const std::shared_ptr<ui::Button>& button, const Address& url,
                          const std::optional<std::string>& placeholder);
void SetRemoteButtonBackground(const std::shared_ptr<ui::Button>& button, const Address& url,
                               const std::optional<std::string>& placeholder);
// Forgets the view's outstanding address.
void CancelRemoteImage(const ui::View* view);

}  // namespace room
