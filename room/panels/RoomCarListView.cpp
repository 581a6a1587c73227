/*
 * Lays out the parking spots in code and keeps them in step with park records. A reload asks the
 * data source for its list and passes each record through the same update that handles a single
 * change. Positions in records count from 1, while the arrays and the index reported for a tap
 * count from 0.
 */
#include "room/panels/RoomCarListView.h"

#include <algorithm>

#include "platform/graphics/NamedImages.h"
#include "room/views/RemoteImage.h"
#include "room/views/RoundCornerView.h"

namespace room {

// Use this rather than the constructor alone: until awakeFromNib has filled arrBts and arrLbls,
// parkInfoChanged drops records and btCarClicked finds no button.
std::shared_ptr<RoomCarListView> RoomCarListView::loadFromNib(const ui::Rect& frame) {
    auto v = std::make_shared<RoomCarListView>(frame);
    v->awakeFromNib();
    return v;
}

// The interface file: a title and the four spots in a column, each a car
// picture button over its owner's name.
RoomCarListView::RoomCarListView(const ui::Rect& frame) : RoomLeftPanel(frame) {
    auto title = std::make_shared<ui::Label>(ui::Rect(15, 12, 200, 24));
    title->setText("停车位");
    title->setFont(ui::Font::BoldSystem(17));
    title->setTextColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
    addSubview(title);
    std::shared_ptr<ui::Button>* bts[] = {&_btCar1, &_btCar2, &_btCar3, &_btCar4};
    std::shared_ptr<ui::Label>* lbls[] = {&_lblCar1, &_lblCar2, &_lblCar3, &_lblCar4};
    for (int i = 0; i < kSpots; ++i) {
        // Spots start at 46, 196, 346 and 496. Each takes 110 for the picture, a gap of 2 and 24
        // for the name, leaving 14 before the next.
        const double y = 46 + i * 150;
        auto b = std::make_shared<ui::Button>(ui::Rect(25, y, 180, 110));
        b->setBackgroundColor(ui::Color::White(1, 0.5));
        b->layer().cornerRadius = 6;
        b->addTarget(
            this, [this](ui::Control* s) { btCarClicked(s); }, ui::ControlEventTouchUpInside);
        auto l = std::make_shared<ui::Label>(ui::Rect(25, y + 112, 180, 24));
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setFont(ui::Font::System(15));
        l->setTextColor(ui::Color::RGBA(90 / 255.0, 65 / 255.0, 58 / 255.0, 1));
        // The shadow has the button's rectangle and is added first, so it lies behind the button.
        auto frame = std::make_shared<RoundCornerViewWithShadow>(b->frame());
        frame->awakeFromNib();
        addSubview(frame);
        addSubview(b);
        addSubview(l);
        *bts[i] = b;
        *lbls[i] = l;
    }
}

void RoomCarListView::awakeFromNib() {
    addPatternBackground();
    arrBts = {_btCar1, _btCar2, _btCar3, _btCar4};
    arrLbls = {_lblCar1, _lblCar2, _lblCar3, _lblCar4};
}

void RoomCarListView::reloadDataFromDataSource() {
    layoutParkInfoArray(dataSource_ ? dataSource_->getCarParkInfoArray() : std::nullopt);
}

void RoomCarListView::layoutParkInfoArray(
    const std::optional<std::vector<std::shared_ptr<service::ParkInfo>>>& list) {
    // No answer leaves the spots as they are, and so does a list without a record for them.
    if (!list) return;
    for (const auto& p : *list) parkInfoChanged(p);
}

void RoomCarListView::parkInfoChanged(const std::shared_ptr<service::ParkInfo>& r) {
    if (!r || r->position < 1 || r->position > kSpots) return;
    const size_t i = static_cast<size_t>(r->position - 1);
    // Holds off records that come before the arrays are filled.
    if (i >= arrBts.size()) return;
    auto& b = arrBts[i];
    if (r->state != 0) {
        SetRemoteButtonImage(b, r->carPhotoUrl, std::nullopt);
        arrLbls[i]->setText(r->nickname.value_or(""));
    } else {
        // Cancelled first, so a picture still loading for the last car can't land on the emptied
        // spot.
        CancelRemoteImage(b.get());
        b->setImage(gfx::ImageNamed("fj-qc.png"), ui::ControlStateNormal);
        arrLbls[i]->setText("");
    }
}

void RoomCarListView::btCarClicked(ui::Control* button) {
    // Found by identity: the third button reports index 2, which is position 3 in the records.
    auto it = std::find_if(arrBts.begin(), arrBts.end(),
                           [button](const auto& b) { return b.get() == button; });
    if (it == arrBts.end()) return;
    if (dataSource_) dataSource_->onGetParkButtonClicked(static_cast<int>(it - arrBts.begin()));
}

}  // namespace room
