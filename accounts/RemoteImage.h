#pragma once
// The image downloader of the account screens: shows the placeholder at once,
// fetches the address through the download cache off the main thread and
// shows the picture when it arrives, unless the view asked for another
// address in between or is gone.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

void SetRemoteImage(const std::shared_ptr<ui::ImageView>& view,
                    const std::optional<std::string>& url, const std::string& placeholder);
void SetRemoteImage(const std::shared_ptr<ui::Button>& button,
                    const std::optional<std::string>& url, const std::string& placeholder);
