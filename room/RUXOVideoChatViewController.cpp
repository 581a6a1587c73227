// The room screen's making, layout and session: lookup, socket, login,
// heartbeat, first media address, close reasons, reconnecting, changing room
// and leaving.
#include "room/RUXOVideoChatViewController.h"

#include <cstdio>

#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "room/GiftButton.h"
#include "room/panels/RoomBox.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

// Posted with or without an object; onChargeSuccessNotification treats the two cases differently.
constexpr const char* kMyInfoChanged = "kMyInfoChangedNotification";
constexpr const char* kEverybody = "所有人";

std::shared_ptr<ui::Label> MakeLabel(const ui::Rect& r, double size, const ui::Color& color) {
    auto l = std::make_shared<ui::Label>(r);
    l->setFont(ui::Font::System(size));
    l->setTextColor(color);
    l->setBackgroundColor(ui::Color::Clear());
    return l;
}

// "http://host:port/..." -> "host".
std::string HostOf(const std::string& base) {
    // The port is dropped along with the path, and an address without a scheme works too:
    // "h:8080/x" gives "h". Callers put their own scheme and port around the result.
    std::string s = base;
    if (auto p = s.find("://"); p != std::string::npos) s = s.substr(p + 3);
    s = s.substr(0, s.find_first_of("/:"));
    return s;
}

// The gift-star button before its medals widen it: at the video's top left.
ui::Rect GiftStarBtnFrame(const ui::View& video) {
    const ui::Rect v = video.frame();
    return ui::Rect(v.origin.x + 8, v.origin.y + 8, 36, 36);
}

}  // namespace

// Entry 0 of msgToArray is everybody, with the id -1 that the chat line builder tests for. It must
// stay in place: viewDidLoad and reopenWS read msgToArray[0] without a test, and reopenWS shrinks
// the list to just this entry.
RUXOVideoChatViewController::RUXOVideoChatViewController() {
    auto everybody = std::make_shared<service::UserInfo>();
    everybody->userId = -1;
    everybody->nickname = kEverybody;
    msgToArray.push_back(everybody);
    giftAnimQueue = plat::OperationQueue::Create("giftAnimQueue", 1);
    textAnimQueue = plat::OperationQueue::Create("textAnimQueue", 1);
    // Animations take seconds each: in a busy room the oldest waiting ones
    // give way to new ones (their chat lines are shown all the same).
    giftAnimQueue->SetMaxWaitingOperationCount(kMaxWaitingAnimations);
    textAnimQueue->SetMaxWaitingOperationCount(kMaxWaitingAnimations);
    // The factory is optional; without it the room runs with loginPromptMgr unset.
    if (auto& make = RoomServices::shared().makeLoginPrompt) loginPromptMgr = make(this);
}

RUXOVideoChatViewController::~RUXOVideoChatViewController() {
    // Workers hold the screen while they run, so none runs now.
    stopAnimations();
    // From here on, whatever could still call into the room is unhooked: timers, socket,
    // observers, page drivers, gift resources and the popover. onBack may have done part of it
    // already, so each step tests for what is left.
    if (loadingTimer_) plat::RunLoop::Main().CancelTimer(loadingTimer_);
    cancelSlideShow();
    if (timer) plat::RunLoop::Main().CancelTimer(timer);
    if (_webSocket) _webSocket->setDelegate(nullptr);
    if (chargeObserver_) plat::NotificationCenter::Default().RemoveObserver(chargeObserver_);
    // The partner wrappers are left alone: the room's disappearance let them
    // go, and another screen may have taken them since.
    stopFollowingKeyboard();
    if (webViewMgr) webViewMgr->unInit();
    if (privateWebViewMgr) privateWebViewMgr->unInit();
    if (auto& gr = RoomServices::shared().giftResources) gr->setDelegate(nullptr);
    if (noticeView) noticeView->delegate = nullptr;
    // A popover must not outlive the room calling back into it, nor stay
    // open with a list that answers to it.
    if (curPopover) {
        // The delegate goes first, so the dismissal itself is not reported to a room that is being
        // destroyed.
        curPopover->delegate = nullptr;
        curPopover->dismissPopoverAnimated(false);
    }
}

std::string RUXOVideoChatViewController::DispatcherAddress() {
    return plat::Config::Get(
        "ChatDispatcherUrl",
        "ws://" + HostOf(plat::Config::Get(plat::config_keys::kApiHost)) + ":11111");
}

std::string RUXOVideoChatViewController::RoomLookupAddress(int roomId, int userId) {
    std::string base = plat::Config::Get(plat::config_keys::kRoomLookupUrl);
    if (base.empty())
        base = "http://" + HostOf(plat::Config::Get(plat::config_keys::kWebHost)) + "/";
    // Room enough: the fixed text takes 40 characters and three ints at most 11 each, 73 in all.
    char query[160];
    std::snprintf(query, sizeof query, "?roomId=%d&userId=%d&platform=4&softVersion=%d", roomId,
                  userId, int(plat::Bundle::Main().InfoInteger("CFBundleVersion")));
    return base + query;
}

// The interface file's layout: a 1024 x 768 landscape room.
void RUXOVideoChatViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 748));
    root->setBackgroundColor(ui::Color::RGBA(0.96, 0.93, 0.95, 1));
    // The button column is 80 wide and the right pane 944, which together fill the 1024 of the
    // root.
    leftRoomBts = std::make_shared<ui::View>(ui::Rect(0, 0, 80, 748));
    leftRoomBts->setBackgroundColor(ui::Color::RGBA(0.33, 0.13, 0.25, 1));
    // The panel container lies under the right pane, which slides aside to show it.
    leftRoomInfo = std::make_shared<ui::View>(ui::Rect(80, 0, 350, 748));
    auto panels = std::make_shared<ui::View>(ui::Rect(0, 0, 350, 748));
    panels->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    panels->setTag(1);
    leftRoomInfo->addSubview(panels);
    rightRoom = std::make_shared<ui::View>(ui::Rect(80, 0, 944, 748));
    rightRoom->setBackgroundColor(ui::Color::RGBA(1, 0.97, 0.98, 1));
    // Moving lines enter at its right edge and leave at its left one: they
    // never cross the left buttons.
    rightRoom->setClipsToBounds(true);
    // The order of adding is the order of stacking: rightRoom comes after leftRoomInfo so that it
    // covers the panels until it slides aside.
    root->addSubview(leftRoomBts);
    root->addSubview(leftRoomInfo);
    root->addSubview(rightRoom);

    // Performer header.
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, 944, 64));
    // Deep enough for the white texts on it.
    header->setBackgroundColor(ui::Color::RGBA8(190, 48, 104));
    headIconImageView = std::make_shared<ui::ImageView>(ui::Rect(8, 6, 52, 52));
    headIconImageView->setUserInteractionEnabled(true);
    headIconImageView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
        [this](ui::GestureRecognizer*) { onUserIconImageClicked(nullptr); }));
    nickNameLabel = MakeLabel(ui::Rect(68, 8, 180, 24), 18, ui::Color::White());
    roomIDLabel = MakeLabel(ui::Rect(250, 8, 120, 24), 15, ui::Color::White());
    actorLevelImageView = std::make_shared<ui::ImageView>(ui::Rect(68, 38, 36, 15));
    startTimeLabel = MakeLabel(ui::Rect(116, 36, 200, 20), 14, ui::Color::White());
    moneyLabel = MakeLabel(ui::Rect(800, 20, 130, 24), 16, ui::Color::White());
    lblAudienceCount = MakeLabel(ui::Rect(680, 20, 110, 24), 16, ui::Color::White());
    lblAudienceCount->setTextAlignment(ui::TextAlignment::Right);
    moneyLabel->setTextAlignment(ui::TextAlignment::Right);
    // The elements have different view types; naming ViewPtr as the list's type converts them to
    // one the loop can walk.
    for (ui::ViewPtr v : std::initializer_list<ui::ViewPtr>{
             headIconImageView, nickNameLabel, roomIDLabel, actorLevelImageView, startTimeLabel,
             moneyLabel, lblAudienceCount})
        header->addSubview(v);
    loadShareViews(header.get());
    likeBtn = std::make_shared<ui::Button>(ui::Rect(384, 17, 84, 30));
    // The artwork is tested because StretchableCopy is called on the image itself. Without the
    // picture the button keeps its title and action and only lacks its ground.
    if (auto bg = gfx::ImageNamed("fj-like-btn-n.png"))
        likeBtn->setBackgroundImage(bg->StretchableCopy(8, 8), ui::ControlStateNormal);
    if (auto bg = gfx::ImageNamed("fj-like-btn-p.png"))
        likeBtn->setBackgroundImage(bg->StretchableCopy(8, 8), ui::ControlStateHighlighted);
    likeBtn->setImage(gfx::ImageNamed("fj-like-icon-n.png"), ui::ControlStateNormal);
    likeBtn->setImage(gfx::ImageNamed("fj-like-icon-p.png"), ui::ControlStateHighlighted);
    likeBtn->setTitle(std::string("关注"));
    likeBtn->setTitleColor(ui::Color::RGBA8(190, 30, 95));
    likeBtn->titleLabel()->setFont(ui::Font::System(15));
    likeBtn->addTarget(
        this, [this](ui::Control* s) { onLikeBtnClicked(s); }, ui::ControlEventTouchUpInside);
    header->addSubview(likeBtn);
    rightRoom->addSubview(header);

    // Room notice strip.
    annoucementBgView = std::make_shared<ui::View>(ui::Rect(0, 64, 944, 30));
    annoucementBgView->setBackgroundColor(ui::Color::RGBA(1, 0.9, 0.94, 1));
    annoucementMoneyBtn = std::make_shared<ui::Button>(ui::Rect(8, 2, 120, 26));
    annoucementMoneyBtn->setTitle(std::string("充值"));
    // A small pink button in the strip, not a bare word.
    annoucementMoneyBtn->setFrame(ui::Rect(8, 3, 72, 24));
    annoucementMoneyBtn->setTitleColor(ui::Color::White());
    annoucementMoneyBtn->titleLabel()->setFont(ui::Font::BoldSystem(14));
    if (auto bg = gfx::ImageNamed("fj-btn-1-n.png"))
        annoucementMoneyBtn->setBackgroundImage(bg->StretchableCopy(12, 12),
                                                ui::ControlStateNormal);
    if (auto bg = gfx::ImageNamed("fj-btn-1-p.png"))
        annoucementMoneyBtn->setBackgroundImage(bg->StretchableCopy(12, 12),
                                                ui::ControlStateHighlighted);
    annoucementMoneyBtn->addTarget(
        this, [this](ui::Control* s) { onAddMoneyBtnClicked(s); }, ui::ControlEventTouchUpInside);
    annoucementBgView->addSubview(annoucementMoneyBtn);
    rightRoom->addSubview(annoucementBgView);

    // Video, with the gift animations' host over it.
    videoView = std::make_shared<RoomVideoView>(ui::Rect(8, 100, 480, 360));
    videoView->setBackgroundColor(ui::Color::Black());
    videoView->setContentMode(ui::ContentMode::ScaleAspectFit);
    rightRoom->addSubview(videoView);
    // Over the video's corner, but not inside it: the picture takes no touches
    // and the gifts playing over it would cover the button.
    giftStarBtn = std::make_shared<ui::Button>(GiftStarBtnFrame(*videoView));
    giftStarBtn->setHidden(true);
    giftStarBtn->addTarget(
        this, [this](ui::Control* s) { onGiftStarBtnClicked(s); }, ui::ControlEventTouchUpInside);
    // The size of its artwork.
    giftStarImageView = std::make_shared<ui::View>(ui::Rect(16, 150, 240, 90));
    giftStarImageView->setHidden(true);
    rightRoom->addSubview(giftStarBtn);
    rightRoom->addSubview(giftStarImageView);

    // Chat pages.
    chatWebView = std::make_shared<ui::WebView>(ui::Rect(496, 100, 440, 360));
    chatPrivateWebView = std::make_shared<ui::WebView>(ui::Rect(496, 468, 440, 200));
    rightRoom->addSubview(chatWebView);
    rightRoom->addSubview(chatPrivateWebView);

    // Gift bar.
    auto giftToolBar = std::make_shared<ui::View>(ui::Rect(8, 468, 480, 44));
    giftToolBar->setBackgroundColor(ui::Color::RGBA(253 / 255.0, 150 / 255.0, 170 / 255.0, 0.8));
    giftBtList = std::make_shared<ui::Button>(ui::Rect(4, 4, 120, 36));
    giftBtList->setTitle(std::string("礼物"));
    // This frame and the target label's are provisional: layoutRoomPieces moves both labels once
    // it has made the buttons that lie under them.
    countLabel = MakeLabel(ui::Rect(130, 10, 60, 24), 15, ui::Color::White());
    countLabel->setText("1");
    targetLabel = MakeLabel(ui::Rect(200, 10, 200, 24), 15, ui::Color::White());
    giftToolBar->addSubview(giftBtList);
    giftToolBar->addSubview(countLabel);
    giftToolBar->addSubview(targetLabel);
    rightRoom->addSubview(giftToolBar);
    // Starts hidden, with a first frame that layoutRoomPieces replaces; the emoticon container
    // further down is handled the same way.
    giftPanelContainer = std::make_shared<ui::View>(ui::Rect(8, 260, 480, 200));
    giftPanelContainer->setHidden(true);
    rightRoom->addSubview(giftPanelContainer);

    // Message bar.
    viewMsgPanel = std::make_shared<ui::View>(ui::Rect(496, 676, 440, 64));
    // The name stands inside the target button's rounded ground.
    msgLabelTarget = MakeLabel(ui::Rect(8, 4, 78, 30), 14, ui::Color::Black());
    privateBtn = std::make_shared<ui::Button>(ui::Rect(92, 4, 44, 30));
    privateBtn->setTitle(std::string("私聊"));
    privateBtn->addTarget(
        this, [this](ui::Control* s) { onPrivateMsgBtnClicked(s); }, ui::ControlEventTouchUpInside);
    msgTextField = std::make_shared<ui::TextField>(ui::Rect(140, 4, 230, 30));
    msgTextField->setBackgroundColor(ui::Color::White());
    msgTextField->borderStyle = ui::TextBorderStyle::RoundedRect;
    // The room itself answers for the field, so stopFollowingKeyboard has to end editing before
    // the room stops watching the keyboard.
    msgTextField->delegate = this;
    msgBtSend = std::make_shared<ui::Button>(ui::Rect(374, 4, 62, 30));
    msgBtSend->setTitle(std::string("发送"));
    msgBtSend->addTarget(
        this, [this](ui::Control* s) { onSendMsgBtnClicked(s); }, ui::ControlEventTouchUpInside);
    for (ui::ViewPtr v :
         std::initializer_list<ui::ViewPtr>{msgLabelTarget, privateBtn, msgTextField, msgBtSend})
        viewMsgPanel->addSubview(v);
    rightRoom->addSubview(viewMsgPanel);
    emotionPanelContainer = std::make_shared<ui::View>(ui::Rect(496, 520, 440, 153));
    emotionPanelContainer->setHidden(true);
    rightRoom->addSubview(emotionPanelContainer);

    // Must follow the blocks above: it reads giftBtList's parent, moves the two labels and adds to
    // viewMsgPanel, all of which have to exist by now.
    layoutRoomPieces(root.get());
    loadPanelViews(root.get());
    // Over the left button column, inside the hole the loading panel leaves.
    backBtn = std::make_shared<ui::Button>(ui::Rect(10, 10, 56, 56));
    backBtn->setImage(gfx::ImageNamed("fj-back-btn-n.png"), ui::ControlStateNormal);
    backBtn->setImage(gfx::ImageNamed("fj-back-btn-p.png"), ui::ControlStateHighlighted);
    backBtn->addTarget(
        this, [this](ui::Control* s) { onBack(s); }, ui::ControlEventTouchUpInside);
    root->addSubview(backBtn);
    // Handed over last, when the whole tree is in place.
    setView(root);
}

// The gift bar and panel, the message bar's other controls, the emoticon
// panel, the marquee, the loudspeaker strip and its input.
void RUXOVideoChatViewController::layoutRoomPieces(ui::View*) {
    // Makes the plain white-titled buttons of this method. The action is moved into the target
    // list with this as its target, so the closures may use the room directly while the button
    // belongs to it.
    auto button = [this](const ui::Rect& r, const std::string& title, ui::Control::Action a) {
        auto b = std::make_shared<ui::Button>(r);
        b->setTitle(title);
        b->setTitleColor(ui::Color::White());
        b->titleLabel()->setFont(ui::Font::System(15));
        b->addTarget(this, std::move(a), ui::ControlEventTouchUpInside);
        return b;
    };
    // The bar was only a local in loadView. The member may end up null here, which is why its uses
    // below and in viewDidLoad are tested.
    auto* bar = giftBtList->superview();
    giftToolBar = bar ? bar->ptr() : nullptr;
    giftBtList->addTarget(
        this, [this](ui::Control* s) { onShowHideGiftPanelBtnClicked(s); },
        ui::ControlEventTouchUpInside);
    // The count and target buttons have empty titles: their texts are shown by countLabel and
    // targetLabel, which lie over them.
    giftBtCount =
        button(ui::Rect(128, 4, 72, 36), "", [this](ui::Control* s) { onGiftCountBtnClicked(s); });
    giftBtTarget = button(ui::Rect(204, 4, 180, 36), "",
                          [this](ui::Control* s) { onGiftTargetBtnClicked(s); });
    giftBtSend = button(ui::Rect(390, 4, 86, 36), "赠送",
                        [this](ui::Control* s) { onSendGiftBtnClicked(s); });
    countLabel->setFrame(ui::Rect(136, 10, 60, 24));
    targetLabel->setFrame(ui::Rect(212, 10, 170, 24));
    for (auto* l : {countLabel.get(), targetLabel.get()}) {
        l->setTextColor(ui::Color::RGBA8(150, 30, 80));
        // The labels lie over the buttons and must let touches through, or a tap on the number or
        // the name would not reach the button.
        l->setUserInteractionEnabled(false);
    }
    if (giftToolBar) {
        // Inserted below its label rather than added on top, so the button's ground does not cover
        // the text.
        giftToolBar->insertSubviewBelowSubview(giftBtCount, countLabel.get());
        giftToolBar->insertSubviewBelowSubview(giftBtTarget, targetLabel.get());
        giftToolBar->addSubview(giftBtSend);
    }
    // 208 + 260 = 468, the top edge of the gift bar: the container stands directly on the bar.
    giftPanelContainer->setFrame(ui::Rect(8, 208, 480, 260));
    giftPanelContainer->setBackgroundColor(ui::Color::Clear());
    giftPanelContainer->setClipsToBounds(true);
    // Starts at y 260, exactly the container's height, so the panel lies below the visible part
    // and is clipped until it is moved up.
    giftPanel = std::make_shared<ui::View>(ui::Rect(0, 260, 480, 260));
    // 11 + 458 + 11 fills the panel's 480; the tabs, the pages and the page dots share this width.
    tabScroll = std::make_shared<ui::ScrollView>(ui::Rect(11, 6, 458, 30));
    contentScroll = std::make_shared<ui::ScrollView>(ui::Rect(11, 40, 458, 150));
    contentScroll->pagingEnabled = true;
    giftPageControl = std::make_shared<MyPageControl>(ui::Rect(11, 200, 458, 20));
    giftPanel->addSubview(tabScroll);
    giftPanel->addSubview(contentScroll);
    giftPanel->addSubview(giftPageControl);
    giftPanelContainer->addSubview(giftPanel);

    // The message bar's second row and the target button over its label.
    msgBtTarget =
        button(ui::Rect(0, 4, 90, 30), "", [this](ui::Control* s) { onMsgTargetBtnClicked(s); });
    viewMsgPanel->insertSubviewBelowSubview(msgBtTarget, msgLabelTarget.get());
    msgLabelTarget->setUserInteractionEnabled(false);
    // The second row runs from 36 to 62 within the bar's height of 64.
    msgBtEmotion = button(ui::Rect(140, 36, 60, 26), "表情",
                          [this](ui::Control* s) { onMsgEmoBtnClicked(s); });
    msgBtFlyScreen = button(ui::Rect(204, 36, 80, 26), "飞屏",
                            [this](ui::Control* s) { onSendFlyMsgBtnClicked(s); });
    msgBtXiaoLaBa = button(ui::Rect(288, 36, 80, 26), "小喇叭",
                           [this](ui::Control* s) { onSendXiaoLaBaBtnClicked(s); });
    for (ui::ViewPtr v :
         std::initializer_list<ui::ViewPtr>{msgBtEmotion, msgBtFlyScreen, msgBtXiaoLaBa})
        viewMsgPanel->addSubview(v);
    msgBtSend->setTitleColor(ui::Color::White());
    privateBtn->setTitleColor(ui::Color::RGBA8(190, 30, 95));
    // The selected state marks private talk; its white title goes with the image viewDidLoad sets
    // for that state. reopenWS switches the state off.
    privateBtn->setTitleColor(ui::Color::White(), ui::ControlStateSelected);

    // 520 + 153 = 673, which leaves the container just above the message bar at 676.
    emotionPanelContainer->setFrame(ui::Rect(484, 520, 458, 153));
    emotionPanelContainer->setClipsToBounds(true);
    // Parked one container height down, like the gift panel, and clipped out of sight there.
    emotionPanel = std::make_shared<ui::View>(ui::Rect(0, 153, 458, 153));
    emotionPanelBg = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 458, 153));
    emotionPanel->addSubview(emotionPanelBg);
    emotionPanelContainer->addSubview(emotionPanel);

    // Follows the gift bar, which ends at 512; this strip ends at 554 and the loudspeaker strip
    // takes 560 to 590.
    marqueeViewParent = std::make_shared<ui::View>(ui::Rect(8, 520, 480, 34));
    marqueeViewParent->setBackgroundColor(ui::Color::RGBA(0.33, 0.13, 0.25, 0.85));
    marqueeViewParent->setClipsToBounds(true);
    rightRoom->addSubview(marqueeViewParent);
    labaView = std::make_shared<XiaoLaBaView>(ui::Rect(8, 560, 480, 30));
    labaView->setBackgroundColor(ui::Color::RGBA(0.33, 0.13, 0.25, 0.85));
    labaView->setClipsToBounds(true);
    rightRoom->addSubview(labaView);

    // Only built here and not added to any view in this method; the text view and the count label
    // travel with it.
    inputLaBaView = std::make_shared<ui::View>(ui::Rect(0, 0, 240, 90));
    inputLaBaView->setBackgroundColor(ui::Color::Clear());
    laBaTextView = std::make_shared<ui::TextView>(ui::Rect(0, 0, 240, 62));
    laBaTextView->font = ui::Font::System(15);
    laBaTextView->returnKeyType = ui::ReturnKeyType::Send;
    laBaTextView->textDelegate = this;
    laBaTextView->setBackgroundColor(ui::Color::White());
    laBaTextView->layer().borderWidth = 1;
    laBaTextView->layer().borderColor = ui::Color::RGBA8(200, 200, 200);
    laBaCountLabel = MakeLabel(ui::Rect(180, 66, 60, 20), 14, ui::Color::RGBA8(102, 102, 102));
    laBaCountLabel->setTextAlignment(ui::TextAlignment::Right);
    // Starts with the full allowance, as the text is still empty.
    laBaCountLabel->setText(std::to_string(kXiaoLaBaMaxLength));
    inputLaBaView->addSubview(laBaTextView);
    inputLaBaView->addSubview(laBaCountLabel);
}

void RUXOVideoChatViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // Without a logged-in user the room is entered as a guest, with id 0 and no token.
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    myUserId = me ? me->userId : 0;
    myToken = me ? me->token : std::nullopt;
    // An empty token is treated as none, so the login call sees one form of "no token" instead of
    // two. loginStatusChanged does the same.
    if (myToken && myToken->empty()) myToken.reset();

    setUpPanels();

    // The web views' own background shadows stay hidden.
    for (auto* wv : {chatWebView.get(), chatPrivateWebView.get()})
        for (auto& s : wv->scrollView()->subviews())
            if (dynamic_cast<ui::ImageView*>(s.get())) s->setHidden(true);
    if (!webViewMgr) {
        // Making the driver starts loading the page. Its finish arrives in onInitWebViewCompleted,
        // and for the public page that is what sets the way into the room going.
        webViewMgr = std::make_unique<ChatWebViewManager>(chatWebView.get());
        webViewMgr->delegate = this;
    }
    if (!privateWebViewMgr) {
        privateWebViewMgr = std::make_unique<ChatWebViewManager>(chatPrivateWebView.get());
        privateWebViewMgr->delegate = this;
    }

    // Over the picture itself: the video's own bounds, wherever the video sits.
    giftBgView = std::make_shared<ui::View>(videoView->bounds());
    giftBgView->setBackgroundColor(ui::Color::Clear());
    videoView->addSubview(giftBgView);
    // Made only once, and bound to the target of this video view.
    if (!_videoPlayer) _videoPlayer = RoomServices::shared().makePlayer(videoView->target());

    // The strip gets its parent first, since its frame is then derived from the parent's bounds:
    // 480 x 34 less 2 on each side leaves 476 x 30.
    marqueeView = std::make_shared<MarqueeView>();
    marqueeView->setParentView(marqueeViewParent.get());
    marqueeView->fontSize = 22;
    marqueeView->bRepeatForever = true;
    if (auto& strip = marqueeView->marqueeView()) {
        strip->setBackgroundColor(ui::Color::Clear());
        ui::Rect r = marqueeViewParent->bounds();
        strip->setFrame(
            ui::Rect(r.origin.x + 2, r.origin.y + 2, r.size.width - 4, r.size.height - 4));
    }
    // Called by hand, because loadView has built this view in code.
    labaView->awakeFromNib();

    // Sets the normal and pressed grounds together. The count and target buttons are given the
    // same picture twice and so do not change when pressed.
    auto images = [](ui::Button* b, const char* normal, const char* pressed) {
        b->setBackgroundImage(gfx::ImageNamed(normal), ui::ControlStateNormal);
        b->setBackgroundImage(gfx::ImageNamed(pressed), ui::ControlStateHighlighted);
    };
    images(giftBtList.get(), "fj-giftbar-btn-1-n.png", "fj-giftbar-btn-1-p.png");
    giftBtList->setTitleColor(ui::Color::RGBA8(120, 30, 70));
    images(giftBtCount.get(), "fj-giftbar-btn-3.png", "fj-giftbar-btn-3.png");
    images(giftBtTarget.get(), "fj-giftbar-btn-3.png", "fj-giftbar-btn-3.png");
    images(giftBtSend.get(), "fj-giftbar-btn-2-n.png", "fj-giftbar-btn-2-p.png");
    images(msgBtSend.get(), "fj-btn-1-n.png", "fj-btn-1-p.png");
    images(msgBtFlyScreen.get(), "fj-btn-1-n.png", "fj-btn-1-p.png");
    for (auto* b : {msgBtEmotion.get(), msgBtXiaoLaBa.get()})
        images(b, "fj-btn-1-n.png", "fj-btn-1-p.png");
    // Only the selected state has a ground: unselected, the button shows just its pink title.
    privateBtn->setBackgroundImage(gfx::ImageNamed("fj-btn-1-n.png"), ui::ControlStateSelected);
    // The rounded ground keeps its corners at any width.
    RUXOIconManager::setBackgroundImageForButton(msgBtTarget.get(), "zc-at-1.png", "zc-at-1.png");
    // Scaled to the field's present size, so the frame must be final before this line.
    msgTextField->background = RUXOIconManager::scaleStretchableImageWithControlSize(
        gfx::ImageNamed("zc-at-1.png"), msgTextField->frame().size);
    giftBtList->setImage(gfx::ImageNamed("fj-giftbar-icon1"), ui::ControlStateNormal);
    const ui::Color pink = ui::Color::RGBA(253 / 255.0, 150 / 255.0, 170 / 255.0, 0.8);
    if (giftToolBar) giftToolBar->setBackgroundColor(pink);
    giftPanel->setBackgroundColor(pink);
    giftPanelContainer->setHidden(true);
    if (auto frame = gfx::ImageNamed("DialogFrm.png"))
        emotionPanelBg->setImage(frame->StretchableCopy(10, 10));
    // The rounded panel may draw past its own edges; the container around it does the clipping.
    emotionPanel->setClipsToBounds(false);
    emotionPanel->layer().cornerRadius = 8;
    emotionPanelContainer->setHidden(true);
    initGiftPanel();

    // Everybody is the receiver until a performer is known; onReceiveRtmpUrlMsg may then move the
    // choice to entry 1.
    selMsgToIndex = 0;
    msgLabelTarget->setText(msgToArray[0]->nickname.value_or(""));
    initEmotionPanel();
    msgTextField->returnKeyType = ui::ReturnKeyType::Send;

    // Keeps the device from dimming while someone only watches. onBack switches this off again, as
    // it holds for the whole application.
    if (auto* app = &ui::Application::sharedApplication()) app->idleTimerDisabled = true;
    // The closure uses the room directly, so the observer has to be removed before the room goes;
    // onBack does it, or else the destructor.
    chargeObserver_ = plat::NotificationCenter::Default().AddObserver(
        this, kMyInfoChanged, nullptr,
        [this](const plat::Notification& n) { onChargeSuccessNotification(n); });
}

void RUXOVideoChatViewController::viewDidAppear(bool) {
    // Taken at each appearance as the places to which the two pieces belong when no keyboard is
    // up, so this must not run while the bar is raised.
    _rcEmotionInput = emotionPanelContainer->frame();
    _rcTextInput = viewMsgPanel->frame();
    // The view can appear again without having given up its observers; a second pair would handle
    // each keyboard change twice.
    if (keyboardObserved_) return;
    keyboardObserved_ = true;
    auto& center = plat::NotificationCenter::Default();
    keyboardShowObserver_ = center.AddObserver(
        this, ui::kKeyboardWillShowNotification, nullptr,
        [this](const plat::Notification& n) { onUIKeyboardWillShowNotification(n); });
    keyboardHideObserver_ = center.AddObserver(
        this, ui::kKeyboardWillHideNotification, nullptr,
        [this](const plat::Notification& n) { onUIKeyboardWillHideNotification(n); });
}

void RUXOVideoChatViewController::viewWillDisappear(bool) {
    // The partner wrappers stop reporting to whatever screen last asked them.
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    session.prepareSinaWeibo(nullptr);
    session.prepareTencent(nullptr);
    stopFollowingKeyboard();
}

void RUXOVideoChatViewController::stopFollowingKeyboard() {
    // A keyboard still up for the message field goes while the bar follows
    // it: one hidden after the observers went would leave the bar raised, and
    // the next appearance would take that for its resting place.
    if (msgTextField && msgTextField->isFirstResponder()) msgTextField->resignFirstResponder();
    if (!keyboardObserved_) return;
    // Cleared with the observers, so the next viewDidAppear registers them anew. The destructor
    // can call this method again without effect.
    keyboardObserved_ = false;
    plat::NotificationCenter::Default().RemoveObserver(keyboardShowObserver_);
    plat::NotificationCenter::Default().RemoveObserver(keyboardHideObserver_);
}

void RUXOVideoChatViewController::runOnMainIfAlive(
    std::function<void(RUXOVideoChatViewController&)> fn) {
    // The weak pointer is taken here and not inside the closure, since the room may be gone when
    // the main queue gets to it. Once locked, the pointer keeps the room alive while fn runs; if
    // the lock fails, fn is dropped silently.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    plat::DispatchAsyncMain([weak, fn = std::move(fn)] {
        if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock()))
            fn(*self);
    });
}

// ---- The road into the room ----

bool RUXOVideoChatViewController::onInitWebViewCompleted(ui::WebView* webView) {
    // Only the public page starts the entry; the private one finishing its load must not open a
    // second connection.
    if (webView != chatWebView.get()) return true;
    auto& resources = RoomServices::shared().giftResources;
    // When update answers true, the entry pauses here and goes on from updateDidFinished.
    // Otherwise the lookup starts at once, so one of the two paths leads to openWSByHttp.
    if (resources && resources->update(view())) {
        resources->setDelegate(this);
        return true;
    }
    openWSByHttp();
    return true;
}

void RUXOVideoChatViewController::updateDidFinished() {
    openWSByHttp();
}

void RUXOVideoChatViewController::openWSByHttp() {
    // Without a network nothing is started and no loading panel is put up.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView();
    // Put together on the main thread, so the worker gets a finished string and does not read
    // roomID or myUserId from another thread.
    const std::string address = RoomLookupAddress(roomID, myUserId);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The request blocks, so it runs on a worker queue. The closure holds the room weakly: leaving
    // the room during the request lets it be released, and the answer is then dropped.
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([address, weak] {
        auto answer = service::HttpSyncRequest::requestURLWithParameter(address);
        // Stays null when the request fails or the answer is no JSON object; onReceiveRoomWSUrlMsg
        // turns that into the retry alert.
        nlohmann::json dict;
        if (answer)
            if (auto parsed = service::parseJSONObject(*answer)) dict = std::move(*parsed);
        plat::DispatchAsyncMain([weak, dict = std::move(dict)] {
            if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock()))
                self->onReceiveRoomWSUrlMsg(dict);
        });
    });
}

void RUXOVideoChatViewController::onReceiveRoomWSUrlMsg(const nlohmann::json& msg) {
    if (!msg.is_object()) {
        showErrorAlertView("获取房间信息失败");
        return;
    }
    // 0 refuses the entry, 2 admits VIP members only, and other values let the user in. ChatInt
    // gives 0 for an absent or unreadable key, so such an answer counts as a refusal.
    const int64_t permit = ChatInt(msg, "permit");
    if (permit == 0) {
        WSCloseCode = kCloseCodeLookupFailed;
        // Takes the same road as a real close, so the alert is chosen in one place by WSCloseCode.
        // The handler ignores its arguments, so a socket need not exist yet.
        webSocketDidCloseWithCodeReasonWasClean(_webSocket.get(), 0, "", true);
        return;
    }
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    // Both conditions are needed: a guest with id 0 is no member, whatever the stored user info
    // says.
    const bool member = myUserId != 0 && me && me->isVip();
    if (permit == 2 && !member) {
        WSCloseCode = kCloseCodeVipOnly;
        webSocketDidCloseWithCodeReasonWasClean(_webSocket.get(), 0, "", true);
        return;
    }
    openWS(ChatText(msg, "ws").value_or(""));
}

void RUXOVideoChatViewController::openWS(const std::string& address) {
    // At most one socket at a time: the earlier one is let go before the network test, so it is
    // gone even if no new one is opened.
    closeWS();
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView();
    _webSocket = std::make_shared<RUXOWebSocket>();
    // Set before the opening, so no early report of the new socket is lost.
    _webSocket->setDelegate(this);
    _webSocket->openWS(address);
}

void RUXOVideoChatViewController::closeWS() {
    if (!_webSocket) return;
    // No close report for a close the room asked for.
    _webSocket->setDelegate(nullptr);
    // A socket that is not available is only released; there is no connection on which to close.
    if (_webSocket->isWebSocketAvailable()) _webSocket->closeWS();
    _webSocket.reset();
}

void RUXOVideoChatViewController::webSocketDidOpen(RUXOWebSocket* socket) {
    plat::Log(plat::LogLevel::Info, "room", "Websocket Connected");
    if (!socket) return;
    // The same class talks to two servers. The dispatcher is asked for the room's address; a
    // connection to any other address is taken as the room server and gets the login.
    if (socket->url().value_or("") == DispatcherAddress()) {
        socket->getRoomWSUrl(roomID);
        return;
    }
    socket->loginRoomUserIdToken(roomID, myUserId, myToken);
}

void RUXOVideoChatViewController::webSocketDidFailWithError(RUXOWebSocket*,
                                                            const std::string& error) {
    plat::Log(plat::LogLevel::Info, "room", ":( Websocket Failed With Error " + error);
    // Also closes the socket with its delegate removed, so a close that follows the failure does
    // not raise a second alert.
    showErrorAlertView("服务器连接异常");
}

void RUXOVideoChatViewController::onReceiveConnectionCloseMsg(int errCode) {
    // Only remembered here; the alert comes when the socket reports its close and showCloseAlert
    // reads the code.
    WSCloseCode = errCode;
}

void RUXOVideoChatViewController::webSocketDidCloseWithCodeReasonWasClean(RUXOWebSocket*, int,
                                                                          const std::string&,
                                                                          bool) {
    // The socket's own code and reason are not used: what the user is told depends on WSCloseCode,
    // which was set beforehand.
    plat::Log(plat::LogLevel::Info, "room", "WebSocket closed");
    showCloseAlert();
}

void RUXOVideoChatViewController::showAlert(const std::string& title, const std::string& cancel,
                                            const std::optional<std::string>& other, int tag) {
    // Without a second title the alert has a single button, and index 1 cannot come back from it.
    std::vector<std::string> others;
    if (other) others.push_back(*other);
    auto alert = std::make_shared<ui::AlertView>(title, "", this, cancel, others);
    // The tag is all that alertViewClickedButtonAtIndex gets to know about the question, so it
    // must name the case without doubt.
    alert->setTag(tag);
    alert->show();
}

void RUXOVideoChatViewController::showCloseAlert() {
    const bool review = service::LoginUserInfoMgr::sharedInstance().isReviewing();
    const std::string ok = plat::Localized("OK");
    const std::string cancel = plat::Localized("Cancel");
    // Also used as the alert's tag, so the answer can be matched with the code that is still in
    // WSCloseCode.
    const int code = WSCloseCode;
    switch (code) {
        case 0:
            // No reason was given, so this counts as a broken connection and offers a retry; the
            // other alerts here lead out of the room.
            showErrorAlertView("服务器连接异常");
            return;
        case 1:
            return showAlert("服务器连接异常，请稍后重试", ok, std::nullopt, code);
        case 2:
            // Nothing is shown and the room stays as it is.
            return;
        case 3:
            return showAlert("您被系统踢出了房间，请联系运营人员", ok, std::nullopt, code);
        case 4:
            // This refusal can come while the entry is still loading. Hiding the panel also
            // cancels its timeout, which would otherwise put a second alert over this one.
            hideLoadingView();
            return showAlert("直播间游客已满，您需要登录或注册后才能进入", cancel,
                             std::string("登录／注册"), code);
        case 5:
            hideLoadingView();
            // With this flag set the text speaks of the user's level and the alert has no buy
            // button; cases 5 and 7 share the distinction.
            if (review)
                return showAlert("直播间用户已满，您的等级不够，不能进入", ok, std::nullopt, code);
            return showAlert("直播间用户已满，您需要购买VIP会员后才能进入", cancel,
                             plat::Localized("Buy"), code);
        case 6:
            return showAlert("直播间游客已满，您被挤出来了。您需要登录或注册后才能进入", cancel,
                             std::string("登录／注册"), code);
        case 7:
            if (review)
                return showAlert("直播间用户已满，您的等级不够，被挤出来了", ok, std::nullopt,
                                 code);
            return showAlert("直播间用户已满，您被挤出来了。您需要购买VIP会员后才能进入", cancel,
                             plat::Localized("Buy"), code);
        case 8:
            hideLoadingView();
            return showAlert("您的帐号已进入其它房间，该房间的连接已断开", ok, std::nullopt, code);
        case 9:
            hideLoadingView();
            return showAlert("您没有权限进入该房间", ok, std::nullopt, code);
        case 10:
            hideLoadingView();
            return showAlert("获取房间信息失败", ok, std::nullopt, code);
        default:
            // A code outside the table has no text of its own: the room is left at once.
            onBack(nullptr);
    }
}

void RUXOVideoChatViewController::onReceiveRtmpUrlMsg(
    const std::optional<std::string>& mediaAddress) {
    if (mediaAddress) {
        // A live picture replaces the slide show, both one still waiting to start and one already
        // running.
        cancelSlideShow();
        removeSlideShow();
        hasVideo_ = true;
    }
    // A running heartbeat means the entry is complete, so a further address only changes the
    // stream. The steps below belong to the first message after a connection.
    if (isTimerStarted()) {
        if (mediaAddress && _videoPlayer) _videoPlayer->playVideo(*mediaAddress);
        return;
    }
    hideLoadingView();
    // From here on later messages take the short branch above. stopTimer in reopenWS makes the
    // next message count as the first again.
    startTimer();
    if (_webSocket) _webSocket->sendGetGiftMsg();
    // Nobody is on air: a still picture is shown, and after kSlideShowDelay the album follows,
    // unless an address arrives before that.
    if (!mediaAddress) {
        videoView->setImage(gfx::ImageNamed("noVideo.png"));
        showSlideShowLater();
        return;
    }
    // With a second entry in the list the talk is directed at it, and nickName is shown as its
    // name; with everybody alone the choice stays at 0.
    selMsgToIndex = msgToArray.size() > 1 ? 1 : 0;
    msgLabelTarget->setText(selMsgToIndex == 1 ? nickName.value_or("")
                                               : msgToArray[0]->nickname.value_or(""));
    // Said once per connection, since this part runs only for the first address. Posting it to the
    // main queue lets the current message be handled to its end first.
    if (plat::Reachability::CurrentStatus() == plat::NetworkStatus::ReachableViaWWAN) {
        runOnMainIfAlive([](RUXOVideoChatViewController& self) {
            self.showToastView("观看视频直播将产生较大的网络流量，建议您在Wi-Fi环境下使用");
        });
    }
    if (_videoPlayer) _videoPlayer->playVideo(*mediaAddress);
}

void RUXOVideoChatViewController::showSlideShowLater() {
    // At most one start is pending, and a new call begins the delay again.
    cancelSlideShow();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    slideShowTimer_ = plat::DispatchAfter(kSlideShowDelay, [weak] {
        if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock())) {
            // The timer has fired; a later cancelSlideShow must find no id to cancel.
            self->slideShowTimer_ = 0;
            self->showAlbumSlideShow();
        }
    });
}

void RUXOVideoChatViewController::cancelSlideShow() {
    if (slideShowTimer_) plat::RunLoop::Main().CancelTimer(slideShowTimer_);
    slideShowTimer_ = 0;
}

// ---- Heartbeat ----

void RUXOVideoChatViewController::startTimer() {
    // Stopping first keeps it to one heartbeat, however often a connection is made. The first beat
    // comes a full interval later, not at once.
    stopTimer();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    timer = plat::RunLoop::Main().AddTimer(
        kHeartBeatInterval, true,
        [weak] {
            if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock()))
                self->timerFired();
        },
        plat::RunLoopMode::Common);
}

void RUXOVideoChatViewController::stopTimer() {
    if (timer) plat::RunLoop::Main().CancelTimer(timer);
    // Zero stands for no timer, here and in the destructor's test.
    timer = 0;
}

void RUXOVideoChatViewController::timerFired() {
    plat::Log(plat::LogLevel::Info, "room", "sendHeatBeat");
    // A beat that falls between two sockets is simply left out; the timer goes on.
    if (_webSocket) _webSocket->sendHearBeat();
}

// ---- Loading panel ----

void RUXOVideoChatViewController::showLoadingView() {
    // A second call keeps the panel and its running timeout. openWSByHttp and openWS both call
    // this, so one period covers the lookup, the connection and the login together.
    if (loadingView) return;
    loadingView = std::make_shared<LoadingView>(view(), "正在加载...");
    // The hole leaves the back button free to be touched, so the user need not wait for the
    // timeout.
    loadingView->showWithHole(ui::Rect(0, 0, 76, 76));
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loadingTimer_ = plat::DispatchAfter(kLoadingTimeOut, [weak] {
        if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock())) {
            self->loadingTimer_ = 0;
            self->loadingTimeOut();
        }
    });
}

void RUXOVideoChatViewController::hideLoadingView() {
    // The panel put up for the automatic login comes through the base method and starts no
    // timeout, so the timer may well be 0 below.
    if (!loadingView) return;
    if (loadingTimer_) plat::RunLoop::Main().CancelTimer(loadingTimer_);
    loadingTimer_ = 0;
    RUXOBaseViewController::hideLoadingView();
}

void RUXOVideoChatViewController::loadingTimeOut() {
    // Reached only if no hideLoadingView came within kLoadingTimeOut; the alert gives the attempt
    // up and offers another.
    showErrorAlertView("获取房间信息超时");
}

void RUXOVideoChatViewController::showErrorAlertView(const std::string& text) {
    bLoadingMoreAudience = false;
    hideLoadingView();
    // The delegate is removed here along with the socket, so this close brings no alert of its own
    // next to the one below.
    closeWS();
    stopTimer();
    if (_videoPlayer) _videoPlayer->stopVideo();
    // The tag must not be positive: the answer handler takes positive tags for close codes or user
    // ids before it looks at this one.
    showAlert(text, "取消", std::string("重试"), kRetryAlertTag);
}

// ---- Alerts and logins ----

void RUXOVideoChatViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    // Tags 1 to 10 are close codes if they equal the present WSCloseCode; any other positive tag
    // is the id of a user to kick. With WSCloseCode 0, tag 5 thus asks about user 5, with
    // WSCloseCode 5 it is the full-room alert.
    const int tag = alert->tag();
    if (tag >= 1 && tag <= 10 && tag == WSCloseCode) {
        onBack(nullptr);
        // The room is left with either button; index 1 then also opens what the alert offered, the
        // purchase for 5 and 7 or the login for 4 and 6.
        if (index != 1 || !parent) return;
        if (tag == 5 || tag == 7) parent->setSelectionByIndex(3);
        if (tag == 4 || tag == 6) parent->showLoginDialog();
        return;
    }
    if (tag > 0) {
        if (index == 1 && _webSocket) _webSocket->kickSomeone(tag);
        return;
    }
    if (tag == kRetryAlertTag) {
        // Cancelling leaves the room, but not while a dialog is presented over it: then the room
        // stays behind the dialog, disconnected.
        if (index == 1) {
            reopenWS();
        } else if (!presentedViewController()) {
            onBack(nullptr);
        }
        return;
    }
    if (tag == kTokenChangedAlertTag) {
        if (index == 1) {
            if (!RUXOTools::checkNetworkConnection(this)) return;
            // Calls the base method on purpose: the room's own panel would start the entry timeout
            // and report a slow login as a failed room lookup.
            RUXOBaseViewController::showLoadingView(plat::Localized("Logging in..."));
            std::weak_ptr<ui::ViewController> weak = weak_from_this();
            if (auto& login = AppServices::shared().autoLogin) {
                // The login may end after the room is gone, so its callback holds the room weakly.
                login([weak](bool ok) {
                    if (auto self =
                            std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock()))
                        self->autoLoginDidCompleted(ok);
                });
            }
            return;
        }
        // Declining the new login ends the stored session too, since its token is no longer
        // accepted.
        if (auto& logout = AppServices::shared().onUserLogout) logout();
        onBack(nullptr);
        return;
    }
    RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

void RUXOVideoChatViewController::autoLoginDidCompleted(bool success) {
    hideLoadingView();
    if (success) {
        auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
        // The new token has to be in place before reopenWS, as webSocketDidOpen sends myToken with
        // the login.
        myToken = me ? me->token : std::nullopt;
        reopenWS();
        return;
    }
    // The user is logged out but stays on the room screen, with a short message only.
    if (auto& logout = AppServices::shared().onUserLogout) logout();
    showToastView(plat::Localized("Login Failed"));
}

void RUXOVideoChatViewController::onReceiveTokenChangedMsg() {
    hideLoadingView();
    // Removes the socket quietly before tokenChanged, so no close alert competes with what that
    // call shows.
    closeWS();
    tokenChanged();
}

void RUXOVideoChatViewController::loginStatusChanged() {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    const int id = me ? me->userId : 0;
    // The connection depends on who is logged in: the same user again needs no reconnect, a change
    // to or from a guest does.
    if (id == myUserId) return;
    myUserId = id;
    myToken = me ? me->token : std::nullopt;
    if (myToken && myToken->empty()) myToken.reset();
    reopenWS();
    // The list in this panel belongs to the former user, so it is read again if it is the one
    // open, after the new id has been set.
    if (_leftButtonMgr && _leftButtonMgr->getCurSelectionBtID() == 4 && _leftInfoPanelMgr &&
        _leftInfoPanelMgr->roomBox())
        _leftInfoPanelMgr->roomBox()->reloadDataFromDataSource();
    if (auto& reg = RoomServices::shared().registerRemoteNotification) reg();
}

void RUXOVideoChatViewController::onChargeSuccessNotification(const plat::Notification& n) {
    // A notification with an object makes the room connect anew; one without an object only brings
    // the shown balance up to date.
    if (n.object) {
        reopenWS();
        return;
    }
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    formatMoneyString(me ? me->money : 0);
}

// ---- Reconnecting, changing room, leaving ----

void RUXOVideoChatViewController::stopAnimations() {
    // The waiting animations go first, so stopping the running one does not let the next begin.
    giftAnimQueue->CancelAllOperations();
    textAnimQueue->CancelAllOperations();
    std::shared_ptr<GiftAnimView> running;
    std::shared_ptr<Waker> waker;
    {
        std::lock_guard<std::mutex> lock(animMutex_);
        // Set under the same lock that reads the two pointers, so a worker taking the lock sees
        // the room as left from then on. The copies keep view and waker alive after the lock is
        // released.
        left_ = true;
        running = giftAnimView;
        waker = awardWaker_;
    }
    // Called outside the lock, so a worker that needs animMutex_ in order to finish is not blocked
    // by this thread.
    if (running) running->onStop();
    if (waker) waker->wake();
}

void RUXOVideoChatViewController::reopenWS() {
    // Open lists go before the arrays they are filled from are shortened below.
    dropPopover();
    hidePopupViews();
    selMsgToIndex = 0;
    // Keeps everybody and drops the rest. This counts on the entry the constructor added: with an
    // empty list resize would make a null one, and the next line would read through it.
    msgToArray.resize(1);
    msgLabelTarget->setText(msgToArray[0]->nickname.value_or(""));
    privateBtn->setSelected(false);
    // The gift bar returns to its first state: no gift, no receiver, a count of 1 and the plain
    // icon and title.
    selGiftId = 0;
    selGiftToIndex = 0;
    giftCount = 1;
    targetLabel->setText("");
    countLabel->setText("1");
    giftBtList->setImage(gfx::ImageNamed("fj-giftbar-icon1"), ui::ControlStateNormal);
    giftBtList->setTitle(std::string("礼物"), ui::ControlStateNormal);
    giftBtList->setContentEdgeInsets(ui::EdgeInsets{});
    giftToArray.clear();
    // Without this the first media address of the new connection would be taken for a mere change
    // of stream, and the loading panel, heartbeat and gift request would not be dealt with.
    stopTimer();
    if (webViewMgr) webViewMgr->clear();
    if (privateWebViewMgr) privateWebViewMgr->clear();
    // An earlier socket that is still open is replaced when the lookup has answered, in openWS.
    openWSByHttp();
}

void RUXOVideoChatViewController::changeRoom(int roomId) {
    // Makes sure the view has been loaded, since the lines below use its pieces and this may be
    // the first call on a new room.
    view();
    roomID = roomId;
    bLoadingMoreAudience = false;
    hideLoadingView();
    // Closed here and not left to the new connection, so no message of the old room arrives while
    // the new one is being looked up.
    closeWS();
    if (_videoPlayer) _videoPlayer->stopVideo();
    videoView->setImage(gfx::ImageNamed("noVideo.png"));
    cancelSlideShow();
    removeSlideShow();
    hasVideo_ = false;
    giftStarBtn->setHidden(true);
    giftStarImageView->setHidden(true);
    giftStarArray.reset();
    // The medals may have widened the button; it goes back to its plain size along with losing
    // them.
    giftStarBtn->setFrame(GiftStarBtnFrame(*videoView));
    // Walks a copy of each list, because removing a view changes the list it is taken from.
    for (auto* v : {static_cast<ui::View*>(giftStarBtn.get()), giftStarImageView.get()})
        for (auto& s : std::vector<ui::ViewPtr>(v->subviews())) s->removeFromSuperview();
    screenShotImage.reset();  // a picture of the room left behind
    dismissRoomDialogs();
    if (_leftButtonMgr) _leftButtonMgr->unselectAnyButton();
    // Lines of the old room still waiting never start in the new one; those
    // in flight cross on.
    if (crossingLines_) crossingLines_->stop();
    // Comes last: the lookup uses the roomID set above, and by now nothing of the old room is left
    // to mix with the answer.
    reopenWS();
}

// The song, dare, store, name card and share dialogs reach back into the room
// (data source, parent, delegate): none may stay in the window once the room
// is released or shows another room. A dialog frame closes through its own
// close button's action, as the user would close it; anything else presented
// goes at once. The dialog itself lives to the next turn of the run loop, as
// the tap that led here may be one of its own buttons.
void RUXOVideoChatViewController::dismissRoomDialogs() {
    hideNoticeView();
    auto dialog = presentedViewControllerPtr();
    // Nothing is presented and the notice is already hidden.
    if (!dialog) return;
    if (auto* frame = dynamic_cast<DialogNavigationController*>(dialog.get()))
        frame->onCloseDialog(nullptr);
    else
        dismissViewControllerAnimated(false);
    plat::DispatchAsyncMain([dialog] {});
}

void RUXOVideoChatViewController::onBack(ui::Control*) {
    // Without a parent there is nobody to take the screen away, so nothing is stopped either.
    if (!parent) return;
    if (auto& gr = RoomServices::shared().giftResources) gr->pause();
    hideLoadingView();
    // Sources are shut before their consumers: once the socket is gone no further message can
    // start a video, a line or an animation below.
    closeWS();
    stopTimer();
    if (_videoPlayer) _videoPlayer->stopVideo();
    // The pages still exist, but their clicks and waiting scrolls no longer reach the room.
    if (webViewMgr) webViewMgr->unInit();
    if (privateWebViewMgr) privateWebViewMgr->unInit();
    stopAnimations();
    cancelSlideShow();
    if (chargeObserver_) plat::NotificationCenter::Default().RemoveObserver(chargeObserver_);
    // Zeroed so that the destructor does not remove the same observer a second time.
    chargeObserver_ = 0;
    ui::Application::sharedApplication().idleTimerDisabled = false;
    if (marqueeView) marqueeView->stopAll();
    if (crossingLines_) crossingLines_->stop();
    dropPopover();
    dismissRoomDialogs();
    RUXORoomParent* p = parent;
    // Members are still used after this call, so the parent must keep the room alive until onBack
    // has returned.
    p->hideVideoChatViewController();
    if (labaView) labaView->onStop();
    if (_leftButtonMgr) _leftButtonMgr->unselectAnyButton();
}

}  // namespace room
