/*
 * Declares the receiver interface and the single dispatcher that feeds it. Registering a delegate
 * brings it keyboard notices; attaching it as well makes it the one that gets text.
 */
#pragma once
// Text input from the GL view's keyboard to the attached text receivers. No
// receiver exists in this client, so every event is dropped.

#include <vector>

#include "engine/GxGeometry.h"

namespace gx {

struct GxIMEKeyboardNotificationInfo {
    GxRect begin;
    GxRect end;
    float duration = 0.0f;
};

// The two text methods must be implemented; the keyboard notices default to doing nothing.
class GxIMEDelegate {
  public:
    virtual ~GxIMEDelegate() = default;
    virtual void insertText(const char* text, int len) = 0;
    virtual void deleteBackward() = 0;
    virtual void keyboardWillShow(GxIMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidShow(GxIMEKeyboardNotificationInfo&) {}
    virtual void keyboardWillHide(GxIMEKeyboardNotificationInfo&) {}
    virtual void keyboardDidHide(GxIMEKeyboardNotificationInfo&) {}
};

class GxIMEDispatcher {
  public:
    static GxIMEDispatcher* sharedDispatcher();

    void dispatchInsertText(const char* text, int len);
    void dispatchDeleteBackward();
    void dispatchKeyboardWillShow(GxIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(GxIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(GxIMEKeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(GxIMEKeyboardNotificationInfo& info);

    // Receivers are not owned.
    void addDelegate(GxIMEDelegate* delegate);
    // Must run before a registered delegate is destroyed, since the list holds raw pointers.
    void removeDelegate(GxIMEDelegate* delegate);
    bool attachDelegateWithIME(GxIMEDelegate* delegate);
    bool detachDelegateWithIME(GxIMEDelegate* delegate);
    GxIMEDelegate* currentDelegate() const { return m_pCurrent; }

  private:
    std::vector<GxIMEDelegate*> m_delegates;
    // Null or a member of m_delegates: attaching checks the list, and removal clears this pointer.
    GxIMEDelegate* m_pCurrent = nullptr;
};

}  // namespace gx
