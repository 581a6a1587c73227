#pragma once
// What the application calls once at launch to wire the store library in:
// the base screen's first-deposit seams and the purchase manager's observer.

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace store {

void installStore();
// The store as a dialog over a room, titled, on its car page or its
// membership page.
std::shared_ptr<ui::ViewController> makeRoomStore(const std::string& title,
                                                  ui::ViewController* modalParent, bool carPage);

}  // namespace store
