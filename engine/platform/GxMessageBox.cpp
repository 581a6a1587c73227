/*
 * Shows a one-button alert through the platform's AlertView, swapping a null title or message for
 * empty text first.
 */
#include "engine/platform/GxMessageBox.h"

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

namespace gx {

void GxMessageBox(const char* message, const char* title) {
    auto alert = std::make_shared<ui::AlertView>(title ? title : "", message ? message : "",
                                                 nullptr, std::string("OK"));
    alert->show();
}

}  // namespace gx
