/*
 * Shows holders on the sofa seats and turns a tap on a seat into an index for the delegate.
 * setupSofaButtons has to run once the seats are subviews: it collects them by tag and wires their
 * taps, and before it sofaButtonAtPosition gives nullptr.
 */
#include "room/panels/SofaButtonListView.h"

#include <algorithm>

#include "room/views/RemoteImage.h"

namespace room {

void SofaButtonView::setTapGestureTargetSelector(
    std::function<void(ui::GestureRecognizer*)> action) {
    addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(std::move(action)));
}

void SofaButtonView::setUserNameWithUserImage(const std::optional<std::string>& name,
                                              gfx::ImagePtr image) {
    if (userImageView) {
        // An avatar still loading from an earlier URL would otherwise replace this image when it
        // arrived.
        CancelRemoteImage(userImageView.get());
        userImageView->setImage(image);
    }
    if (userNameLabel) userNameLabel->setText(name.value_or(""));
    // The URL variant below shows both views again.
    if (!name && !image) {
        if (userImageView) userImageView->setHidden(true);
        if (userNameLabel) userNameLabel->setHidden(true);
    }
}

void SofaButtonView::setUserNameWithUserImageURLAndPlaceHolderImage(
    const std::optional<std::string>& name, const std::optional<std::string>& url,
    const std::string& placeholder) {
    if (userImageView) {
        auto& layer = userImageView->layer();
        // Without the mask the rounded corners would not clip the picture.
        layer.masksToBounds = true;
        layer.cornerRadius = 5;
        layer.borderWidth = 1;
        layer.borderColor = ui::Color::RGBA(218 / 255.0, 86 / 255.0, 125 / 255.0, 1);
        SetRemoteImage(userImageView, url, placeholder);
        userImageView->setHidden(false);
    }
    if (userNameLabel) {
        userNameLabel->setText(name.value_or(""));
        userNameLabel->setHidden(false);
    }
}

void SofaButtonListView::setupSofaButtons() {
    // A second pass would add another recognizer to each seat, and one tap would be reported
    // twice.
    if (_sofaBtArray) return;
    _sofaBtArray.emplace();
    _sofaBtArray->reserve(kSeats);
    for (int p = 0; p < kSeats; ++p) {
        for (const auto& v : subviews()) {
            // Searching tag by tag, 1011 to 1014, puts the seats in tag order whatever the order
            // of the subviews.
            if (v->tag() != kFirstSeatTag + p) continue;
            auto seat = std::dynamic_pointer_cast<SofaButtonView>(v);
            if (!seat) break;
            _sofaBtArray->push_back(seat);
            seat->setTapGestureTargetSelector(
                [this](ui::GestureRecognizer* g) { onSofaButtonClicked(g); });
            break;
        }
    }
}

// The pointer is borrowed; the list keeps the seat alive.
SofaButtonView* SofaButtonListView::sofaButtonAtPosition(int position) const {
    if (!_sofaBtArray || position < 0 || position >= static_cast<int>(_sofaBtArray->size()))
        return nullptr;
    return (*_sofaBtArray)[static_cast<size_t>(position)].get();
}

void SofaButtonListView::onSofaButtonClicked(ui::GestureRecognizer* tap) {
    ui::View* v = tap ? tap->view() : nullptr;
    if (!v || !_sofaBtArray) return;
    // The seat's place in the array is the position reported, so a tap on the first seat gives 0.
    auto it = std::find_if(_sofaBtArray->begin(), _sofaBtArray->end(),
                           [v](const auto& s) { return s.get() == v; });
    if (it == _sofaBtArray->end()) return;
    if (delegate)
        delegate->onGetSofaButtonClickedAtPosition(it->get(),
                                                   static_cast<int>(it - _sofaBtArray->begin()));
}

}  // namespace room
