/*
 * Builds the tab column and keeps at most one tab selected. Taps and the programmatic calls all go
 * through onButtonClicked, which updates the buttons first and then reports the change as a pair
 * of ids.
 */
#include "room/panels/ChatRoomLeftButtonManager.h"

#include "platform/foundation/Localization.h"

namespace room {

ChatRoomLeftButtonManager::ChatRoomLeftButtonManager(ui::View* parent, int top)
    : _viewParent(parent) {
    static const struct {
        int id;
        const char *title, *normal, *selected;
    } kTabs[] = {{1, plat::LocalizationKey("crlb_audience"), "crlb1_n.png", "crlb1_p.png"},
                 {2, plat::LocalizationKey("crlb_park"), "crlb2_n.png", "crlb2_p.png"},
                 {3, plat::LocalizationKey("crlb_rank"), "crlb3_n.png", "crlb3_p.png"},
                 {4, plat::LocalizationKey("crlb_more"), "crlb4_n.png", "crlb4_p.png"}};
    double y = top;
    for (const auto& t : kTabs) {
        auto b =
            std::make_shared<ChatRoomLeftButton>(ui::Rect(0, y, kButtonWidth, kButtonHeight),
                                                 t.normal, t.selected, plat::Localized(t.title));
        b->setButtonID(t.id);
        if (t.id == 1) b->setTag(kAudienceButtonTag);
        b->delegate = this;
        if (_viewParent) _viewParent->addSubview(b);
        buttons_.push_back(b);
        // Tabs stack without gaps: with top 100 they start at 100, 170, 240 and 310.
        y += kButtonHeight;
    }
}

// The parent view may keep the buttons alive after this object, so their raw back pointers are
// cleared.
ChatRoomLeftButtonManager::~ChatRoomLeftButtonManager() {
    for (auto& b : buttons_) b->delegate = nullptr;
}

// Acts as a toggle. With tab 1 selected, a click on 3 reports (1, 3); a second click on 3 reports
// (3, 0). The delegate runs last, so it already sees the new selection.
void ChatRoomLeftButtonManager::onButtonClicked(ChatRoomLeftButton* b) {
    int from = 0, to = 0;
    if (b->isSelected()) {
        from = b->buttonID();
        b->setSelected(false);
        _curSelButton = nullptr;
    } else {
        from = _curSelButton ? _curSelButton->buttonID() : 0;
        if (_curSelButton) _curSelButton->setSelected(false);
        b->setSelected(true);
        to = b->buttonID();
        _curSelButton = b;
    }
    if (delegate) delegate->leftButtonSelectionChangeFromTo(from, to);
}

// Does nothing if a tab is selected; otherwise the toggle could close an audience tab that is
// already open.
void ChatRoomLeftButtonManager::selectAudienceButton() {
    if (_curSelButton || !_viewParent) return;
    if (auto* b = _viewParent->viewWithTagAs<ChatRoomLeftButton>(kAudienceButtonTag))
        onButtonClicked(b);
}

void ChatRoomLeftButtonManager::unselectAnyButton() {
    if (_curSelButton) onButtonClicked(_curSelButton);
}

int ChatRoomLeftButtonManager::getCurSelectionBtID() const {
    return _curSelButton ? _curSelButton->buttonID() : 0;
}

}  // namespace room
