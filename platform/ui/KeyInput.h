#pragma once
// Key input for responders that are not text fields: a first responder that
// takes typed text, the input method's composition and the editing keys.

#include <string>

namespace ui {

class KeyInput {
  public:
    virtual ~KeyInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // Text the input method is composing; empty when composition ends.
    virtual void setMarkedText(const std::string&) {}
};

}  // namespace ui
