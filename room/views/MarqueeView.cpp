#include "room/views/MarqueeView.h"

#include <cmath>
#include <ctime>

#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Controls.h"
#include "room/ChatMessage.h"
#include "room/RoomServices.h"
#include "room/views/LineSegments.h"
#include "room/views/LineViews.h"
#include "room/views/NewestEntries.h"
#include "service/JSONMapping.h"

namespace room {

namespace {

template <class T>
std::shared_ptr<T> RecordOf(const nlohmann::json& dic) {
    auto record = std::make_shared<T>();
    if (dic.is_object()) service::setJSONObjectValue(dic, *record);
    return record;
}

bool IsVip(const service::AudienceInfo& who) {
    return who.isSuperVip() || who.isVip();
}

}  // namespace

void MarqueeView::makeStrip(bool hidden) {
    const double width = parentView_ ? parentView_->frame().size.width : 0;
    marqueeView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, kStripHeight));
    marqueeView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    marqueeView_->setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.5));
    marqueeView_->setClipsToBounds(true);
    marqueeView_->setHidden(hidden);
    if (parentView_) parentView_->addSubview(marqueeView_);
}

void MarqueeView::setParentView(ui::View* parent) {
    parentView_ = parent;
    if (!marqueeView_ && parent) makeStrip(true);
}

void MarqueeView::showMarqueeView() {
    if (marqueeView_)
        marqueeView_->setHidden(false);
    else
        makeStrip(false);
}

void MarqueeView::hideMarqueeView() {
    if (marqueeView_) marqueeView_->setHidden(true);
}

std::shared_ptr<const MarqueeItem> MarqueeItem::From(const nlohmann::json& dic) {
    const int64_t type = dic.is_object() ? ChatInt(dic, "type") : 0;
    if (type < 1 || type > 3) return nullptr;
    auto item = std::make_shared<MarqueeItem>();
    item->type = int(type);
    item->time = LocalHHmm(ChatDouble(dic, "time"));
    switch (item->type) {
        case 3:
            item->message = OneLineText(ChatText(dic, "message").value_or(""));
            break;
        case 2: {
            auto read = RecordOf<service::AwardInfo>(dic);
            read->audienceInfo = RecordOf<service::AudienceInfo>(ChatValue(dic, "userInfo"));
            read->giftInfo = RecordOf<service::GiftInfo>(ChatValue(dic, "gift"));
            item->award = ShownAward(*read);
            item->award->dateTime = item->time;
            break;
        }
        case 1: {
            item->from = RecordOf<service::AudienceInfo>(ChatValue(dic, "sUser"));
            if (item->from->nickname)
                item->from->nickname = OneLineText(*item->from->nickname, kMaxNameCodePoints);
            item->to = OneLineText(ChatText(ChatValue(dic, "dUser"), "nickname").value_or(""),
                                   kMaxNameCodePoints);
            const auto& gift = ChatValue(dic, "gift");
            item->count = int(ChatInt(dic, "count"));
            item->unit = OneLineText(ChatText(gift, "unit").value_or(""), kMaxNameCodePoints);
            item->icon = ChatText(gift, "iphoneIcon").value_or("");
            break;
        }
    }
    return item;
}

void MarqueeView::addMsg(const nlohmann::json& dics) {
    if (!dics.is_array()) return;
    // Only the items kept are read; the rest of the message is let go.
    std::vector<const nlohmann::json*> entries;
    std::vector<double> times;
    for (const auto& dic : dics) {
        const int64_t type = dic.is_object() ? ChatInt(dic, "type") : 0;
        if (type < 1 || type > 3) continue;  // no line to show
        entries.push_back(&dic);
        times.push_back(ChatDouble(dic, "time"));
    }
    MarqueeGroup group;
    for (size_t i : NewestEntries(times, kMaxGroupItems))
        if (auto item = MarqueeItem::From(*entries[i])) group.push_back(std::move(item));
    if (group.empty()) return;
    msgArray.push_back(std::move(group));
    if (msgArray.size() > 1 + kMaxWaitingGroups) msgArray.erase(msgArray.begin() + 1);
    if (msgArray.size() == 1) showMessageInQueue();
}

void MarqueeView::stopAll() {
    parentView_ = nullptr;
    if (marqueeView_) marqueeView_->removeFromSuperview();
}

void MarqueeView::onOrientationRotate() {
    if (!marqueeView_ || marqueeView_->isHidden()) return;
    for (auto& line : marqueeView_->subviews()) line->setHidden(true);
}

int MarqueeView::getScreenWidth() const {
    return parentView_ ? int(parentView_->frame().size.width) : 0;
}

void MarqueeView::showMessageInQueue() {
    // Items without a line take no strip time; a pass made only of them ends
    // the group instead of spinning on it.
    int emptyRun = 0;
    while (parentView_ && !msgArray.empty()) {
        const int n = int(msgArray.front().size());
        if (msgArray.size() > 1 && curMsgIndex >= n) {
            curMsgIndex = 0;
            msgArray.pop_front();
            emptyRun = 0;
            continue;
        }
        if (msgArray.size() == 1 && !bRepeatForever && curMsgIndex / n == 3) {
            curMsgIndex = 0;
            msgArray.pop_front();
            return;
        }
        const auto item = msgArray.front()[size_t(curMsgIndex % n)];
        ++curMsgIndex;
        auto line = getMsgView(*item);
        if (!line) {
            if (++emptyRun < n) continue;
            curMsgIndex = 0;
            msgArray.pop_front();
            emptyRun = 0;
            continue;
        }
        showMarqueeView();
        const double screenWidth = getScreenWidth();
        const double w = line->frame().size.width;
        const double h = marqueeView_->bounds().size.height;
        marqueeView_->addSubview(line);
        line->setNeedsDisplay();
        line->setFrame(ui::Rect(screenWidth, 0, w, h));
        std::weak_ptr<MarqueeView> weak = weak_from_this();
        ui::View::animate(
            getAnimDurationByLength(int(w + kGap)),
            [line, screenWidth, w, h] {
                line->setFrame(ui::Rect(screenWidth - w - kGap, 0, w, h));
            },
            [weak, line, w](bool) {
                if (auto self = weak.lock()) self->exitLine(line, w);
            },
            0, ui::AnimationOptionCurveLinear);
        return;
    }
}

void MarqueeView::exitLine(const std::shared_ptr<ui::View>& line, double w) {
    const double screenWidth = getScreenWidth() ? getScreenWidth() : line->frame().origin.x + w;
    const ui::Rect f = line->frame();
    std::weak_ptr<MarqueeView> weak = weak_from_this();
    ui::View::animate(
        getAnimDurationByLength(int(screenWidth - kGap)),
        [line, w, f] { line->setFrame(ui::Rect(-w, 0, f.size.width, f.size.height)); },
        [weak, line](bool) {
            ui::View* strip = line->superview();
            line->removeFromSuperview();
            if (strip && strip->subviews().empty()) strip->setHidden(true);
        },
        0, ui::AnimationOptionCurveLinear);
    if (parentView_) showMessageInQueue();
}

std::shared_ptr<ui::View> MarqueeView::getMsgView(const MarqueeItem& item) {
    const double h = marqueeView_ ? marqueeView_->bounds().size.height : kStripHeight;
    const ui::Font font = ui::Font::System(fontSize);
    switch (item.type) {
        case 3: {
            auto label = std::make_shared<TextLineView>();
            label->text = ShownLine(item.message, font);
            label->font = font;
            label->textColor = ui::Color::White();
            label->setFrame(ui::Rect(0, 0, gfx::MeasureText(label->text, font).width + 10, h));
            return label;
        }
        case 2: {
            if (!item.award) return nullptr;
            auto award = std::make_shared<service::AwardInfo>(*item.award);
            const auto& who = *award->audienceInfo;
            const auto& g = *award->giftInfo;
            double w = gfx::MeasureText(item.time + " 恭喜" + who.nickname.value_or("") + "喜中“" +
                                            g.catalogName.value_or("") + g.giftName.value_or("") +
                                            "”" + std::to_string(award->winType) + "倍大奖，获得" +
                                            std::to_string(award->count) + "秀币",
                                        font)
                           .width;
            if (IsVip(who)) w += LineSegments::kBadgeWidth;
            auto view = std::make_shared<AwardMsgView>(ui::Rect(0, 0, w + 10, h));
            view->awardInfo = award;
            view->fontSize = fontSize;
            return view;
        }
        case 1: {
            if (!item.from) return nullptr;
            const double side = GiftMsgView::IconSide(h);
            double w =
                gfx::MeasureText(item.time + " " + item.from->nickname.value_or("") + "送给" +
                                     item.to + std::to_string(item.count) + item.unit,
                                 font)
                    .width;
            if (IsVip(*item.from)) w += LineSegments::kBadgeWidth;
            auto view = std::make_shared<GiftMsgView>(ui::Rect(0, 0, w + side + 10, h));
            view->time = item.time;
            view->from = item.from;
            view->to = item.to;
            view->count = item.count;
            view->unit = item.unit;
            view->fontSize = fontSize;
            std::weak_ptr<GiftMsgView> weakView = view;
            if (auto& gr = RoomServices::shared().giftResources)
                gr->getFilePathAsyncOnComplete(item.icon,
                                               [weakView](const std::optional<std::string>& path) {
                                                   auto v = weakView.lock();
                                                   if (!v || !path) return;
                                                   v->image = gfx::Image::FromFile(*path);
                                                   v->setNeedsDisplay();
                                               });
            return view;
        }
        default:
            return nullptr;
    }
}

}  // namespace room
