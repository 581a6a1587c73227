/*
 * Passes typed text, composition and editing keys to the responder that KeyResponder lets through,
 * choosing the call by its dynamic type: text field first, then text view, then any other
 * KeyInput. A null responder fails each cast, so the senders then answer false.
 */
#include "platform/ui/KeyInput.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TextInput.h"

namespace ui {

Responder* KeyResponder(const Window* window) {
    Responder* r = Responder::currentFirstResponder();
    return r && AlertView::keepsKeys(window, r) ? nullptr : r;
}

bool SendTypedText(const Window* window, const std::string& text) {
    Responder* r = KeyResponder(window);
    if (auto* f = dynamic_cast<TextField*>(r)) {
        f->insertText(text);
    } else if (auto* tv = dynamic_cast<TextView*>(r)) {
        tv->insertText(text);
    } else if (auto* k = dynamic_cast<KeyInput*>(r)) {
        k->insertText(text);
    } else {
        return false;
    }
    return true;
}

// Composition goes through the KeyInput interface alone; a responder without it gets nothing and
// the answer is false.
bool SendMarkedText(const Window* window, const std::string& text) {
    auto* k = dynamic_cast<KeyInput*>(KeyResponder(window));
    if (k) k->setMarkedText(text);
    return k != nullptr;
}

bool SendEditingKey(const Window* window, EditingKey key) {
    Responder* r = KeyResponder(window);
    const bool back = key == EditingKey::Backspace;
    // Return is an action of its own in a field, but a line break in the other two.
    if (auto* f = dynamic_cast<TextField*>(r)) {
        if (back)
            f->deleteBackward();
        else
            f->pressReturn();
    } else if (auto* tv = dynamic_cast<TextView*>(r)) {
        if (back)
            tv->deleteBackward();
        else
            tv->insertText("\n");
    } else if (auto* k = dynamic_cast<KeyInput*>(r)) {
        if (back)
            k->deleteBackward();
        else
            k->insertText("\n");
    } else {
        return false;
    }
    return true;
}

}  // namespace ui
