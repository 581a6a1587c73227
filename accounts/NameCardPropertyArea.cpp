// The profile card's property area: tiles for the user's props, cars and
// premium numbers with their validity; on the own card a tap makes a car the
// one shown on entering rooms, or a premium number the one in use.

#include <algorithm>

#include "accounts/PropertyLists.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/RUXOIconManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/StoreRequests.h"

namespace {

// Tiles are 120 wide and 130 apart, so three fit into 430: they start at 10, 140 and 270, and a
// fourth at 400 would reach 520. A row takes 116: 76 for the tile, two caption lines of 16 that
// end at 108, and a gap of 8.
constexpr double kTileW = 120, kTileH = 76, kPitch = 130, kRowPitch = 116, kAreaWidth = 430;

std::shared_ptr<service::MeInfo> Me() {
    return service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
}

// Returns the parsed answer if the server accepted the request, and nothing for no answer, broken
// JSON or another TagCode. A missing TagCode counts as -1 and so as a refusal. The call blocks
// until the answer is there, so it belongs on a background queue, where the callers here run it.
std::optional<nlohmann::json> AcceptedAnswer(const service::HttpRequestParam& request) {
    auto answer = service::HttpSyncRequest::requestWithPostObject(request);
    if (!answer) return std::nullopt;
    auto json = service::parseJSONObject(*answer);
    if (!json || service::jsonIntForKey(*json, "TagCode", -1) != 0) return std::nullopt;
    return json;
}

// Gives whole days without hours, unlike the text in the list of props. Kinds other than lifetime
// and expired are shown with their days.
std::string Validity(double leftTime) {
    const service::LeftTime t = service::describeLeftTime(leftTime);
    switch (t.kind) {
        case service::LeftTime::Lifetime:
            return "有效期:终身";
        case service::LeftTime::Expired:
            return "有效期:已过期";
        default:
            return "有效期:还剩" + std::to_string(t.days) + "天";
    }
}

// Makes a caption as wide as its tile, so the centred text lines up with it. The caller adds it to
// the content view, because it lies below the tile's own bounds.
std::shared_ptr<ui::Label> LineBelow(double x, double y, const std::string& text) {
    auto l = std::make_shared<ui::Label>(ui::Rect{x, y, kTileW, 16});
    l->setFont(ui::Font::System(12));
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setTextColor(ui::Color::White(0.4));
    l->setText(text);
    return l;
}

// The tile's ground: its artwork, or a plain panel while that is missing.
void TileGround(ui::View& tile) {
    auto ground = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kTileW, kTileH});
    if (auto image = RUXOIconManager::frameImage("mp-bg-3"))
        ground->setImage(image);
    else
        ground->setBackgroundColor(ui::Color::White(0.9));
    // The tile itself may be the button, so its ground must not take the touch. The pictures laid
    // over it are set the same way.
    ground->setUserInteractionEnabled(false);
    tile.addSubview(ground);
}

void AddImage(ui::View& tile, const ui::Rect& r, const char* name) {
    auto v = std::make_shared<ui::ImageView>(r);
    v->setImage(gfx::ImageNamed(name));
    v->setUserInteractionEnabled(false);
    tile.addSubview(v);
}

// The 80 wide picture is centred in the 120 wide tile with 20 on either side. The view is added
// before the load starts, so the layers keep their order however late the picture comes.
void AddRemotePicture(ui::View& tile, const std::optional<std::string>& url) {
    auto v = std::make_shared<ui::ImageView>(ui::Rect{20, 16, 80, 45});
    v->setContentMode(ui::ContentMode::ScaleAspectFit);
    v->setUserInteractionEnabled(false);
    tile.addSubview(v);
    ui::SetRemoteImage(v, url, "");
}

}  // namespace

// Fetches the property in the background and lays it out on the main loop. The two blocking
// requests run one after the other, and a failure of one leaves its list empty without stopping
// the other. The background block works on local values alone; the controller's members are
// changed in the posted block. The shared pointer keeps the controller alive until then.
void RUXONewNameCardViewController::updateProveryInfo() {
    const int user = cardUserId();
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    plat::DispatchQueue::Global()->Async([self, user] {
        PropertyLists lists;
        service::HttpRequestMyProps props;
        props.userId = user;
        if (auto json = AcceptedAnswer(props)) lists = ParseMyProps(*json);
        service::HttpRequestLuckyIdListParam lucky;
        lucky.userId = user;
        std::optional<int> validLuckyId;
        std::vector<std::shared_ptr<service::LuckyIdInfo>> luckyIds;
        if (auto json = AcceptedAnswer(lucky)) luckyIds = ParseRunningLuckyIds(*json, validLuckyId);
        plat::RunLoop::Main().Post([self, lists, validLuckyId, luckyIds] {
            auto& me = *self;
            me.propsArray.insert(me.propsArray.end(), lists.props.begin(), lists.props.end());
            me.carsArray.insert(me.carsArray.end(), lists.cars.begin(), lists.cars.end());
            // A default is replaced only when the answer named one; otherwise the current value
            // stays. Both are set before the layout, which uses them to mark the tiles.
            if (lists.defaultCarId) me.defaultCarId = *lists.defaultCarId;
            me.luckyIdsArray.insert(me.luckyIdsArray.end(), luckyIds.begin(), luckyIds.end());
            if (validLuckyId) me.defaultLuckyId = *validLuckyId;
            me.layoutProvertyView();
        });
    });
}

// Rebuilds the whole area from the three lists: props, then cars, then numbers, flowing from left
// to right. With nothing to show it returns and leaves the area alone. The outer frames are sized
// at the end, when y of the last row is known.
void RUXONewNameCardViewController::layoutProvertyView() {
    if (propsArray.empty() && carsArray.empty() && luckyIdsArray.empty()) return;
    // Walks over a copy, since removing a view changes the list of subviews it would be iterating.
    for (auto& v : std::vector<ui::ViewPtr>(provertyContentView->subviews()))
        v->removeFromSuperview();
    carTiles_.clear();
    luckyIdTiles_.clear();
    auto* content = provertyContentView.get();
    double x = 10, y = 8;
    // Puts a tile at the current position and moves x on by one pitch. It returns the x it used,
    // because the captions go under the tile after x has already moved. A new row starts only if
    // the caller asks for wrapping and the tile would pass the area's width; y changes before the
    // return, so captions computed afterwards land in the right row.
    auto place = [&](const ui::ViewPtr& tile, bool wrap) {
        if (wrap && x + kTileW > kAreaWidth) {
            y += kRowPitch;
            x = 10;
        }
        tile->setFrame({x, y, kTileW, kTileH});
        content->addSubview(tile);
        const double at = x;
        x += kPitch;
        return at;
    };

    for (const auto& prop : propsArray) {
        auto tile = std::make_shared<ui::View>();
        TileGround(*tile);
        AddRemotePicture(*tile, prop->propFileName);
        // Added after the picture, so that it lies on top of it.
        if (prop->leftTime == 0) AddImage(*tile, {0, 0, kTileW, kTileH}, "mp-bg-4");
        const double at = place(tile, false);
        content->addSubview(LineBelow(at, y + 76, Validity(prop->leftTime)));
    }
    for (const auto& car : carsArray) {
        auto tile = std::make_shared<ui::Button>();
        TileGround(*tile);
        AddRemotePicture(*tile, car->photo);
        // Any value but 0 counts as running, so a lifetime car, marked with a negative time, can
        // still be chosen.
        const bool running = car->leftTime != 0;
        if (!running) AddImage(*tile, {0, 0, kTileW, kTileH}, "mp-bg-4");
        const double at = place(tile, true);
        // Ids that are not positive never become tags: no tile answers for them.
        if (running && car->ucId > 0) {
            carTiles_[car->ucId] = tile;
            if (car->ucId == defaultCarId) markTile(tile.get(), "mp-icon-3");
            // On somebody else's card the tiles are shown and marked, but they get no target, so a
            // tap changes nothing. The tag carries the id to onCarTouch.
            if (isOwnCard()) {
                tile->setTag(car->ucId);
                tile->addTarget(
                    this, [this](ui::Control* c) { onCarTouch(c); }, ui::ControlEventTouchUpInside);
            }
        }
        content->addSubview(LineBelow(at, y + 76, Validity(car->leftTime)));
        content->addSubview(
            LineBelow(at, y + 92, "价格:" + std::to_string(car->nowprice) + "秀币"));
    }
    for (const auto& lucky : luckyIdsArray) {
        auto tile = std::make_shared<ui::Button>();
        TileGround(*tile);
        auto ground = std::make_shared<ui::ImageView>(ui::Rect{20, 28, 80, 20});
        if (auto bg = gfx::ImageNamed("lianghao-bg-1"))
            ground->setImage(bg->StretchableCopy(18, 0));
        ground->setUserInteractionEnabled(false);
        auto number = std::make_shared<ui::Label>(ui::Rect{20, 1, 56, 18});
        number->setFont(ui::Font::System(13));
        number->setTextAlignment(ui::TextAlignment::Center);
        number->setTextColor(ui::Color::RGBA8(100, 50, 0));
        number->setText(std::to_string(lucky->luckyId));
        ground->addSubview(number);
        tile->addSubview(ground);
        const double at = place(tile, true);
        if (lucky->luckyId > 0) {
            luckyIdTiles_[lucky->luckyId] = tile;
            if (lucky->luckyId == defaultLuckyId) markTile(tile.get(), "mp-icon-5");
            if (isOwnCard()) {
                tile->setTag(lucky->luckyId);
                tile->addTarget(
                    this, [this](ui::Control* c) { onLuckyIdTouch(c); },
                    ui::ControlEventTouchUpInside);
            }
        }
        content->addSubview(LineBelow(at, y + 76, Validity(lucky->leftTime)));
    }

    // The last row starts at y, and its captions end 108 below that, so 120 leaves a margin of 12.
    // A single row at y 8 gives a height of 128.
    ui::Rect frame = content->frame();
    frame.size.height = y + 120;
    content->setFrame(frame);
    auto ground = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.size.width, y + 120});
    RUXOIconManager::setImageViewWithImageName(ground.get(), "mp-bg-1.png");
    // Inserted at the bottom because the tiles are already there; added on top it would cover
    // them.
    content->insertSubviewAtIndex(ground, 0);
    // The new height is passed outwards: the property view grows to hold the content, and the
    // scroll view's content ends 20 below it.
    ui::Rect area = provertyView->frame();
    area.size.height = frame.origin.y + frame.size.height;
    provertyView->setFrame(area);
    scrollView->setContentSize({kAreaWidth, area.origin.y + area.size.height + 20});
}

// The map holds weak pointers, as the tiles belong to the view tree. The result is null for an
// unknown id and for a tile that has been removed, and it is meant for use at once, not for
// keeping.
ui::View* RUXONewNameCardViewController::carTile(int ucId) const {
    auto it = carTiles_.find(ucId);
    return it == carTiles_.end() ? nullptr : it->second.lock().get();
}

ui::View* RUXONewNameCardViewController::luckyIdTile(int luckyId) const {
    auto it = luckyIdTiles_.find(luckyId);
    return it == luckyIdTiles_.end() ? nullptr : it->second.lock().get();
}

// Accepts null, so callers can pass the result of a tile lookup directly. The mark ignores touches
// so that the tile below still gets them.
void RUXONewNameCardViewController::markTile(ui::View* tile, const char* image) {
    if (!tile) return;
    auto mark = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 98, 62});
    if (auto picture = gfx::ImageNamed(image)) {
        mark->setImage(picture);
    } else {
        // Without its artwork the mark is a small "in use" badge in the corner.
        auto badge = std::make_shared<ui::Label>(ui::Rect{0, 0, 44, 18});
        badge->setText("使用中");
        badge->setFont(ui::Font::System(11));
        badge->setTextAlignment(ui::TextAlignment::Center);
        badge->setTextColor(ui::Color::White());
        badge->setBackgroundColor(ui::Color::RGBA8(230, 114, 0));
        mark->addSubview(badge);
    }
    // RemoveMark finds the mark by this tag, so other direct subviews of a tile must not use it.
    mark->setTag(kPropertyMarkTag);
    mark->setUserInteractionEnabled(false);
    tile->addSubview(mark);
}

namespace {

// Undoes markTile. Only direct subviews are compared, so the tile's own tag, which is an id, can't
// be mistaken for a mark.
void RemoveMark(ui::View* tile) {
    if (!tile) return;
    for (auto& v : std::vector<ui::ViewPtr>(tile->subviews()))
        if (v->tag() == RUXONewNameCardViewController::kPropertyMarkTag) v->removeFromSuperview();
}

}  // namespace

// Asks the server to make the tapped car the default and moves the mark only after it agrees. A
// tap on the current default is ignored. Id and token are copied into the request before the work
// leaves for the background queue.
void RUXONewNameCardViewController::onCarTouch(ui::Control* sender) {
    const int ucId = sender->tag();
    if (ucId <= 0 || ucId == defaultCarId) return;
    showLoadingView(std::string("正在设置默认进场道具..."));
    auto me = Me();
    auto request = std::make_shared<service::HttpRequestSetDefaultCarParam>();
    request->userId = me->userId;
    request->token = me->token;
    request->ucId = ucId;
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    plat::DispatchQueue::Global()->Async([self, request, ucId] {
        const bool accepted = AcceptedAnswer(*request).has_value();
        plat::RunLoop::Main().Post([self, accepted, ucId] {
            self->hideLoadingView();
            if (!accepted) {
                self->showToastView("设置默认进场道具失败");
                return;
            }
            // The old mark has to go while defaultCarId still names the old car. With 5 as default
            // and a tap on 9, the mark leaves tile 5, appears on tile 9, and then the default
            // becomes 9. A default of 0 means there is nothing to unmark.
            if (self->defaultCarId > 0) RemoveMark(self->carTile(self->defaultCarId));
            self->markTile(self->carTile(ucId), "mp-icon-3");
            self->defaultCarId = ucId;
        });
    });
}

// Works like onCarTouch, but for premium numbers: request in the background, mark moved on the
// main loop, and nothing changed after a refusal.
void RUXONewNameCardViewController::onLuckyIdTouch(ui::Control* sender) {
    const int luckyId = sender->tag();
    if (luckyId <= 0 || luckyId == defaultLuckyId) return;
    showLoadingView(std::string("正在启用新靓号..."));
    auto me = Me();
    auto request = std::make_shared<service::HttpRequestSetLuckyIdParam>();
    request->userId = me->userId;
    request->token = me->token;
    request->luckyId = luckyId;
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    plat::DispatchQueue::Global()->Async([self, request, luckyId] {
        const bool accepted = AcceptedAnswer(*request).has_value();
        plat::RunLoop::Main().Post([self, accepted, luckyId] {
            self->hideLoadingView();
            if (!accepted) {
                self->showToastView("启用新靓号失败");
                return;
            }
            if (self->defaultLuckyId > 0) RemoveMark(self->luckyIdTile(self->defaultLuckyId));
            self->markTile(self->luckyIdTile(luckyId), "mp-icon-5");
            self->defaultLuckyId = luckyId;
            // The number in use is also part of the card's user information, so it is stored there
            // before layoutUserIdView lays out the id again.
            self->userInfo->luckyId = luckyId;
            self->layoutUserIdView();
        });
    });
}
