#pragma once
// Key input: the interface of responders that are not text fields (a first
// responder that takes typed text, the input method's composition and the
// editing keys), and the way the machine's keyboard reaches a window's
// first responder.

#include <string>

namespace ui {

class Responder;
class Window;

class KeyInput {
  public:
    virtual ~KeyInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // Text the input method is composing; empty when composition ends.
    virtual void setMarkedText(const std::string&) {}
};

// The responder the keys typed in `window` reach: the first responder, but
// none while an alert is on screen there (from the moment it is asked to
// show until it has gone, also while alerts wait their turn) unless the
// first responder is in the alert in front. The field beneath keeps its
// editing, so it takes keys again once the last alert has gone.
Responder* KeyResponder(const Window* window);

enum class EditingKey { Backspace, Return };

// Keyboard input for `window`, given to KeyResponder as the tablet's
// keyboard gives it: typed text, the composition, Backspace and Return.
// Each answers whether a responder was there to take it.
bool SendTypedText(const Window* window, const std::string& text);
bool SendMarkedText(const Window* window, const std::string& text);
bool SendEditingKey(const Window* window, EditingKey key);

}  // namespace ui
