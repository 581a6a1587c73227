// Gift and award messages, the two animation queues, the exclusive-gift
// notice and the room's notice dialogs.

#include <cstdint>
#include <optional>

#include "platform/foundation/Localization.h"
#include "platform/graphics/Text.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/views/LineViews.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

constexpr int kAnimationThreshold = 200;  // coins
// Counts played as a shape. They match the labelled counts in GiftCountChoices(), and the two
// lists should change together.
constexpr int kGiftShapeCounts[] = {50, 99, 100, 300, 520, 999, 1314, 3344};

// The screen is let go on the main thread, never on a queue's worker.
void ReleaseOnMain(std::shared_ptr<RUXOVideoChatViewController> self) {
    // The empty block owns the pointer, so if this was the last reference, the controller is
    // destroyed when the main thread drops the block.
    plat::DispatchAsyncMain([self = std::move(self)] {});
}

// The balance moved by what a chat frame says: held within its range rather
// than wrapping round, so no run of hostile frames turns it over.
void AddToBalance(service::MeInfo& me, int64_t amount) {
    int64_t sum;
    // The builtin reports overflow by returning true, and the sign of the amount tells which end
    // was passed: adding 50 to a balance 10 below INT64_MAX leaves INT64_MAX.
    if (__builtin_add_overflow(me.money, amount, &sum)) sum = amount > 0 ? INT64_MAX : INT64_MIN;
    me.money = sum;
}

// Coins a gift echo moves: `count` gifts at `price` each; nothing for a
// negative count or price, which would turn a debit into a credit. Two
// 32-bit factors cannot overflow 64 bits.
std::optional<int64_t> GiftCoins(int count, int price) {
    if (count < 0 || price < 0) return std::nullopt;
    return int64_t(count) * price;
}

}  // namespace

// `done` is set under the lock and stays set, so a wake that comes before wait() is not lost, and
// a second wake does no harm.
void RUXOVideoChatViewController::Waker::wake() {
    std::lock_guard<std::mutex> lock(m);
    done = true;
    mainWait.Wake();
    cv.notify_all();
}

void RUXOVideoChatViewController::Waker::wait() {
    std::unique_lock<std::mutex> lock(m);
    // A condition variable can wake without cause, so the loop goes back to waiting until `done`
    // is set.
    while (!done) {
        mainWait.Enter();
        cv.wait(lock);
        mainWait.Leave();
    }
}

// The catalogue decides first, then the count. Outside catalogues 10 and 44, a count of 30 is a
// Sequence, 99 a Shape and 200 a Particle. A message without gift info counts as catalogue 0 and
// is judged by its count alone.
GiftAnimKind RUXOVideoChatViewController::GiftAnimKindFor(const service::GiftMsgInfo& msg) {
    const int catalog = msg.giftInfo ? msg.giftInfo->catalogId : 0;
    if (catalog == 10) return GiftAnimKind::GifEngine;
    if (catalog == 44) return GiftAnimKind::SWF;
    if (msg.count < 50) return GiftAnimKind::Sequence;
    for (int c : kGiftShapeCounts)
        if (msg.count == c) return GiftAnimKind::Shape;
    return GiftAnimKind::Particle;
}

// Handles a gift echo in three steps: the balance, the chat line, then the animation for larger
// gifts. The balance moves before the room and the gift are checked, so an echo for another room
// or for a gift not in giftArray still counts.
void RUXOVideoChatViewController::
    onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int roomId, int giftId, const std::optional<std::string>& unit, int count,
        const std::shared_ptr<service::UserInfo>& from,
        const std::shared_ptr<service::UserInfo>& to, int sendPrice, int receivePrice) {
    if (!from || !to) return;
    const bool fromMe = isUserInfoNickNameMe(*from);
    const bool toMe = isUserInfoNickNameMe(*to);
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    if (fromMe && me) {
        if (const auto coins = GiftCoins(count, sendPrice)) {
            AddToBalance(*me, -*coins);
            formatMoneyString(me->money);
        }
    }
    // Not an else branch: a user who sends a gift to themselves is debited the send price and
    // credited the receive price.
    if (toMe && me) {
        if (const auto coins = GiftCoins(count, receivePrice)) {
            AddToBalance(*me, *coins);
            formatMoneyString(me->money);
        }
    }
    std::shared_ptr<service::GiftInfo> gift;
    for (const auto& g : giftArray)
        if (g && g->giftId == giftId) {
            gift = g;
            break;
        }
    if (!gift || roomId != roomID) return;

    const std::string icon = gift->iphoneSmallIcon.value_or("");
    // The unit goes into the chat's HTML, so it is escaped here; the icon path is escaped where
    // the img tag is built.
    const std::string amount = std::to_string(count) + HtmlEscapeText(unit.value_or(""));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto sender = from, receiver = to;
    // The icon path may arrive after this method has returned, so the callback keeps its own
    // copies and holds the screen weakly.
    auto line = [weak, amount, icon, sender, receiver](const std::optional<std::string>& path) {
        auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
        if (!self || !self->webViewMgr) return;
        self->webViewMgr->addGiftMessageFromToWith(
            *sender, *receiver,
            amount + "<img src='" + HtmlEscapeText(path.value_or(icon)) + "'/>");
    };
    if (auto& gr = RoomServices::shared().giftResources)
        gr->getFilePathAsyncOnComplete(icon, line);
    else
        line(std::nullopt);

    // The threshold applies to the whole gift: 20 at 10 coins make 200 and play, 19 make 190 and
    // do not. Widening the count first keeps the product from overflowing an int.
    if (int64_t(count) * sendPrice < kAnimationThreshold) return;
    auto msg = std::make_shared<service::GiftMsgInfo>();
    msg->giftInfo = gift;
    msg->count = count;
    giftAnimQueue->AddOperationWithBlock([weak, msg] {
        auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
        if (!self) return;
        self->giftAnimOperation(msg);
        ReleaseOnMain(std::move(self));
    });
}

// Runs on the gift queue's worker. The player is created on the main thread, played from the
// worker, and handed back to the main thread to be released.
void RUXOVideoChatViewController::giftAnimOperation(
    const std::shared_ptr<service::GiftMsgInfo>& msg) {
    auto& make = RoomServices::shared().makeGiftAnimView;
    if (!make) return;
    std::shared_ptr<GiftAnimView> player;
    plat::DispatchSyncMain([&] {
        // Leaving may have come between the queue starting this and now.
        if (!left_) player = make(GiftAnimKindFor(*msg), giftBgView.get(), msg);
        // giftAnimView is set on the main thread and cleared on the worker, so both do it under
        // animMutex_.
        std::lock_guard<std::mutex> lock(animMutex_);
        giftAnimView = player;
    });
    if (!player) return;
    // Blocks the worker while the animation plays. The mutex is not held here, or a main-thread
    // caller wanting it would be stuck for the whole animation.
    player->runAnimSync();
    {
        std::lock_guard<std::mutex> lock(animMutex_);
        giftAnimView.reset();
    }
    // The player goes on the main thread, where its views live.
    plat::DispatchAsyncMain([player] {});
}

// The 22 must equal the fontSize that textAnimOperation gives the line, or the measured width
// would not fit the drawn text.
double RUXOVideoChatViewController::AwardLineWidth(const service::AwardInfo& award) {
    return MovingAwardView::LineWidth(award, 22);
}

void RUXOVideoChatViewController::onReceiveAwardsMsg(
    const std::shared_ptr<service::AwardInfo>& award) {
    if (!award) return;
    if (award->audienceInfo && award->audienceInfo->userId == myUserId) {
        auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
        // A negative count leaves the balance alone, so an award cannot take coins away.
        if (me && award->count >= 0) {
            AddToBalance(*me, award->count);
            formatMoneyString(me->money);
        }
    }
    // Awards without the flash flag skip the moving line, but still reach the chat below.
    if (award->playFlash != 0) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        textAnimQueue->AddOperationWithBlock([weak, shown = ShownAward(*award)] {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (!self) return;
            self->textAnimOperation(shown);
            ReleaseOnMain(std::move(self));
        });
    }
    if (webViewMgr) webViewMgr->addAwardMessage(*award);
}

// Runs on the text queue's worker: starts one moving line on the main thread, then blocks until
// the timer or a wake through awardWaker_ lets it go.
void RUXOVideoChatViewController::textAnimOperation(
    const std::shared_ptr<service::AwardInfo>& award) {
    const double w = AwardLineWidth(*award);
    auto waker = std::make_shared<Waker>();
    {
        std::lock_guard<std::mutex> lock(animMutex_);
        // Tested under the same lock that publishes the waker, so a line is not registered once
        // left_ is seen set.
        if (left_) return;
        awardWaker_ = waker;
    }
    // Stays false if the room was left or has no rightRoom. No timer is set then, and waiting
    // would have nothing to end it.
    bool started = false;
    plat::DispatchSyncMain([&] {
        if (left_ || !rightRoom) return;
        auto line = std::make_shared<MovingAwardView>();
        line->awardInfo = award;
        line->fontSize = 22;
        StartMovingLine(line, rightRoom.get(), w, 320, w + 10, 30);
        // Lines start at least this far apart. The wait is a main-loop timer
        // from the line's start, so it follows the process clock; leaving the
        // room cuts it short.
        plat::DispatchAfter(w / 60.0 + 2.0, [waker] { waker->wake(); });
        started = true;
    });
    if (started) waker->wait();
    std::lock_guard<std::mutex> lock(animMutex_);
    // Clears the waker only if it is still this line's own, so one registered by another call is
    // left in place.
    if (awardWaker_ == waker) awardWaker_.reset();
}

// Kinds 1 to 6 follow the cases of checkGiftBelong, so the texts must keep that order. Another
// number gets the text asking for a newer version.
void RUXOVideoChatViewController::onReceiveExclusiveGiftMsg(int kind) {
    static const std::pair<const char*, const char*> texts[] = {
        {"这是QQ会员的专属礼物哦~", "马上升级"},
        {"这是VIP会员的专属礼物哦~", "马上升级"},
        {"这是紫色VIP会员的专属礼物哦~", "马上升级"},
        {"这是“知府”以上用户的专属礼物哦~", "等级说明"},
        {"这是5位靓号用户的专属礼物哦~", "马上购买"},
        {"这是4位靓号用户的专属礼物哦~", "马上购买"}};
    const auto& [text, confirm] =
        kind >= 1 && kind <= 6
            ? texts[kind - 1]
            : std::pair<const char*, const char*>{"升级到最新版本才能送这个礼物哦~", "马上升级"};
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 240, 30));
    label->setBackgroundColor(ui::Color::Clear());
    label->setFont(ui::Font::System(15));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::RGBA(122 / 255.0, 122 / 255.0, 122 / 255.0, 1));
    label->setNumberOfLines(2);
    label->setText(text);
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, label, plat::Localized("Cancel"), std::string(confirm),
        kExclusiveGiftNoticeMode);
    // Set after the dialog is shown, so the kind lands on the notice view now in use and can be
    // read back from its tag.
    if (noticeView) noticeView->setTag(kind);
}

}  // namespace room
