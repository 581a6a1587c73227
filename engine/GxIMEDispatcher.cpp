/*
 * Routes input along two paths: text and delete events go to the one current delegate, keyboard
 * notices to the whole registered list. A delegate must be added before it can be attached as
 * current. With no current delegate, text is dropped.
 */
#include "engine/GxIMEDispatcher.h"

#include <algorithm>

namespace gx {

GxIMEDispatcher* GxIMEDispatcher::sharedDispatcher() {
    static GxIMEDispatcher dispatcher;
    return &dispatcher;
}

void GxIMEDispatcher::dispatchInsertText(const char* text, int len) {
    if (text && len > 0 && m_pCurrent) m_pCurrent->insertText(text, len);
}

void GxIMEDispatcher::dispatchDeleteBackward() {
    if (m_pCurrent) m_pCurrent->deleteBackward();
}

void GxIMEDispatcher::dispatchKeyboardWillShow(GxIMEKeyboardNotificationInfo& info) {
    // Loops over a copy of the list, so a delegate may add or remove entries from its callback
    // without invalidating the iteration. Entries added meanwhile wait for the next event. The
    // three methods below do the same.
    for (GxIMEDelegate* d : std::vector<GxIMEDelegate*>(m_delegates)) d->keyboardWillShow(info);
}

void GxIMEDispatcher::dispatchKeyboardDidShow(GxIMEKeyboardNotificationInfo& info) {
    for (GxIMEDelegate* d : std::vector<GxIMEDelegate*>(m_delegates)) d->keyboardDidShow(info);
}

void GxIMEDispatcher::dispatchKeyboardWillHide(GxIMEKeyboardNotificationInfo& info) {
    for (GxIMEDelegate* d : std::vector<GxIMEDelegate*>(m_delegates)) d->keyboardWillHide(info);
}

void GxIMEDispatcher::dispatchKeyboardDidHide(GxIMEKeyboardNotificationInfo& info) {
    for (GxIMEDelegate* d : std::vector<GxIMEDelegate*>(m_delegates)) d->keyboardDidHide(info);
}

void GxIMEDispatcher::addDelegate(GxIMEDelegate* delegate) {
    if (delegate &&
        std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end()) {
        m_delegates.push_back(delegate);
    }
}

void GxIMEDispatcher::removeDelegate(GxIMEDelegate* delegate) {
    m_delegates.erase(std::remove(m_delegates.begin(), m_delegates.end(), delegate),
                      m_delegates.end());
    // Clears the current pointer too, so text is not sent to a delegate that has left the list.
    if (m_pCurrent == delegate) m_pCurrent = nullptr;
}

bool GxIMEDispatcher::attachDelegateWithIME(GxIMEDelegate* delegate) {
    if (!delegate ||
        std::find(m_delegates.begin(), m_delegates.end(), delegate) == m_delegates.end())
        return false;
    // Replaces an earlier current delegate without telling it.
    m_pCurrent = delegate;
    return true;
}

bool GxIMEDispatcher::detachDelegateWithIME(GxIMEDelegate* delegate) {
    if (!delegate || m_pCurrent != delegate) return false;
    // The delegate stays registered and still gets keyboard notices.
    m_pCurrent = nullptr;
    return true;
}

}  // namespace gx
