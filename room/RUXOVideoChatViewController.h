#pragma once
// The live room: the performer's video, the public and private chat pages,
// the gift bar and the room's dialogs. It is the chat socket's only delegate:
// it looks the room up, connects and logs in, keeps the heartbeat, plays the
// stream the room announces, reports why a connection ended, reconnects,
// changes room and leaves. Main thread only, except the two animation queues.

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "app/RUXONoticeView.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PendingWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/WebView.h"
#include "room/ChatWebViewManager.h"
#include "room/RUXOWebSocket.h"
#include "room/RoomServices.h"
#include "room/RoomVideoView.h"
#include "room/panels/ChatRoomLeftButtonManager.h"
#include "room/panels/ChatRoomLeftRoomInfoManager.h"
#include "room/panels/RoomPanelDataSource.h"
#include "room/panels/SofaButtonListView.h"
#include "room/views/CrossingLines.h"
#include "room/views/MarqueeView.h"
#include "room/views/MyPageControl.h"
#include "room/views/OptionsTableViewController.h"
#include "room/views/SlideShowView.h"
#include "room/views/XiaoLaBaView.h"
#include "service/PropInfo.h"

namespace room {

class RUXOVideoChatViewController : public RUXOBaseViewController,
                                    public ChatWebViewManagerDelegate,
                                    public GiftResourceManagerDelegate,
                                    public RUXOWebSocketDelegate,
                                    public RUXONoticeViewDelegate,
                                    public ui::TextFieldDelegate,
                                    public RoomPanelDataSource,
                                    public ChatRoomLeftButtonManagerDelegate,
                                    public SofaButtonListViewDelegate,
                                    public OptionsTableViewControllerDelegate,
                                    public ui::PopoverControllerDelegate,
                                    public ui::TextViewDelegate,
                                    public StoreRoomHost {
  public:
    // Alert tags: 0 the retry alert, 1 to 10 the close alerts (tag = code).
    static constexpr int kRetryAlertTag = 0;
    static constexpr int kCloseCodeLookupFailed = 10;
    static constexpr int kCloseCodeVipOnly = 5;
    static constexpr double kHeartBeatInterval = 300.0;
    static constexpr double kLoadingTimeOut = 30.0;
    static constexpr double kSlideShowDelay = 5.0;
    static constexpr int kRoomNoticeLabelTag = 22222;
    // Told when a paid message could not be handed to the chat server.
    static constexpr const char* kSendFailedText = "发送失败，请检查网络后重试";
    // Notice modes the room's dialogs carry.
    enum NoticeMode {
        kSeatBidNoticeMode = 0,
        kParkBidNoticeMode = 1,
        kBuyCarNoticeMode = 2,
        kParkedCarNoticeMode = 3,
        kChooseCarNoticeMode = 4,
        kXiaoLaBaNoticeMode = 5,
        kKickedNoticeMode = 7,
        kShareNoticeMode = 8,
        kFlyMsgNoticeMode = 9,
        kLiveNotificationNoticeMode = 10,
        kExclusiveGiftNoticeMode = 12,
    };

    // ---- Fields, in declaration order ----
    int myUserId = 0;
    std::optional<std::string> myToken;
    plat::RunLoop::TimerId timer = 0;
    ui::ViewPtr leftRoomBts, leftRoomInfo, rightRoom;
    std::vector<std::shared_ptr<service::GiftInfo>> giftArray;
    std::vector<std::shared_ptr<service::SeatInfo>> seatListArray;
    std::optional<std::vector<std::shared_ptr<service::GiftInfo>>> giftStarArray;
    std::vector<std::shared_ptr<service::UserInfo>> msgToArray;
    std::vector<std::shared_ptr<service::UserInfo>> giftToArray;
    std::shared_ptr<ui::WebView> chatWebView, chatPrivateWebView;
    std::unique_ptr<ChatWebViewManager> webViewMgr, privateWebViewMgr;
    std::shared_ptr<RoomVideoView> videoView;
    std::unique_ptr<RoomStreamPlayer> _videoPlayer;
    std::shared_ptr<ui::Button> giftStarBtn;
    std::shared_ptr<ui::View> giftStarImageView;
    std::shared_ptr<ui::Label> countLabel, targetLabel;
    std::shared_ptr<ui::Button> giftBtList;
    std::shared_ptr<ui::Label> moneyLabel;
    std::shared_ptr<ui::ImageView> headIconImageView;
    std::shared_ptr<ui::Label> nickNameLabel, roomIDLabel;
    std::shared_ptr<ui::ImageView> actorLevelImageView;
    std::shared_ptr<ui::Label> startTimeLabel;
    std::shared_ptr<ui::View> annoucementBgView;
    std::shared_ptr<ui::Button> annoucementMoneyBtn;
    // The gift panel's own deposit button.
    std::shared_ptr<ui::Button> addMoneyHereBtn;
    std::shared_ptr<RUXOWebSocket> _webSocket;
    std::shared_ptr<plat::OperationQueue> giftAnimQueue, textAnimQueue;
    // Animations that may wait on each queue.
    static constexpr int kMaxWaitingAnimations = 20;
    std::shared_ptr<GiftAnimView> giftAnimView;  // written by the gift worker
    std::shared_ptr<ui::View> giftBgView;
    std::shared_ptr<RUXONoticeView> noticeView;
    int giftCount = 1, selGiftId = 0, selGiftToIndex = 0;
    int selMsgToIndex = 0;
    bool bLoadingMoreAudience = false;
    int WSCloseCode = 0;
    RUXORoomParent* parent = nullptr;  // not owned
    int roomID = 0;
    std::shared_ptr<ui::TextField> msgTextField;
    std::shared_ptr<ui::Button> msgBtSend, privateBtn;
    std::shared_ptr<ui::View> viewMsgPanel, emotionPanelContainer, giftPanelContainer;
    int actorLevel = 0;
    std::optional<std::string> nickName;
    int richLevel = 0;
    std::shared_ptr<ui::Label> msgLabelTarget;

    // Left panels, seats, parking, audience, popovers and slide show.
    std::unique_ptr<ChatRoomLeftButtonManager> _leftButtonMgr;
    std::unique_ptr<ChatRoomLeftRoomInfoManager> _leftInfoPanelMgr;
    std::shared_ptr<SofaButtonListView> sofaButtonList;
    // A bid in units of 100 coins. Only counts whose price (count x 100)
    // fits an int are offered or sent.
    static constexpr int kMaxBidCount = std::numeric_limits<int>::max() / 100;
    int spotCount = 0, spotIndex = 0;
    SlideShowView* slideShowView = nullptr;  // not owned: the video view holds it
    std::shared_ptr<ui::PopoverController> curPopover;
    int popType = 0;
    int guestCount = 0;
    std::shared_ptr<ui::Label> lblAudienceCount;
    std::vector<std::shared_ptr<service::ParkInfo>> parkListArray;
    std::vector<std::shared_ptr<service::TACarInfo>> myCarListArray;
    int parkIndex = 0, parkCarId = 0;
    MyPageControl* carPageControl = nullptr;  // not owned: the car chooser holds it
    // Asks a guest to log in; the login and registration dialogs it opens are
    // presented by this screen, so they keep it and go with it.
    std::unique_ptr<RoomLoginPrompt> loginPromptMgr;
    static constexpr double kRightRoomRestX = 552;
    static constexpr int kCarScrollTag = 100;

    RUXOVideoChatViewController();
    ~RUXOVideoChatViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Entry and session ----
    void changeRoom(int roomId);
    void onBack(ui::Control* sender);
    // Closes the notice dialog and whatever dialog the room presents.
    void dismissRoomDialogs();
    void updateDidFinished() override;
    void loginStatusChanged();
    void autoLoginDidCompleted(bool success) override;
    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;
    void openWSByHttp();
    void reopenWS();
    void openWS(const std::string& address);
    void closeWS();
    void startTimer();
    void stopTimer();
    bool isTimerStarted() const { return timer != 0; }
    void timerFired();
    void showLoadingView();
    void hideLoadingView();
    void loadingTimeOut();
    void showErrorAlertView(const std::string& text);
    bool hidePopupViews();
    void onChargeSuccessNotification(const plat::Notification& n);
    // The built-in chat dispatcher's address (ws, the API host, port 11111).
    static std::string DispatcherAddress();
    // The room lookup's address for a room and user.
    static std::string RoomLookupAddress(int roomId, int userId);

    // ---- Room state ----
    bool isUserInfoNickNameMe(service::UserInfo& user) const;
    void formatMoneyString(long long money);
    static std::string FormatMoney(long long money);
    void helpToRechage() override;
    void onAddMoneyBtnClicked(ui::Control* sender);
    void onAddMoneyHereBtnClicked(ui::Control* sender);
    void onUserIconImageClicked(ui::Control* sender);
    void onLikeBtnClicked(ui::Control* sender);

    // ---- Chat input ----
    void onSendMsgBtnClicked(ui::Control* sender);
    void onPrivateMsgBtnClicked(ui::Control* sender);
    // Bad-word filter, then the JSON-safe replacements; chat texts also get
    // their typed emoticon codes turned into wire codes.
    static std::string PrepareChatText(const std::string& text, bool emoticonCodes);
    static std::string PrepareXiaoLaBaText(const std::string& text);
    // The typed emoticon codes, index by index with the emoticon images.
    static const std::vector<std::string>& TypedEmoticonCodes();
    std::optional<bool> textFieldShouldReturn(ui::TextField*) override;
    std::optional<bool> textFieldShouldBeginEditing(ui::TextField*) override;
    std::optional<bool> textFieldShouldChangeCharactersInRange(ui::TextField*, size_t location,
                                                               size_t length,
                                                               const std::string& repl) override;
    void addUserToMsgListAndName(int userId, const std::string& name);

    // ---- Gifts ----
    static GiftAnimKind GiftAnimKindFor(const service::GiftMsgInfo& msg);
    void giftAnimOperation(const std::shared_ptr<service::GiftMsgInfo>& msg);
    void textAnimOperation(const std::shared_ptr<service::AwardInfo>& award);
    // Measures the award line's text (bold system font of 22 points).
    static double AwardLineWidth(const service::AwardInfo& award);

    // ---- Notice dialogs ----
    void showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        const std::optional<std::string>& title, const ui::ViewPtr& content,
        const std::string& cancelTitle, const std::optional<std::string>& confirmTitle, int mode);
    void hideNoticeView();
    void clickedCancelButton(RUXONoticeView* notice) override;
    void clickedConfirmButton(RUXONoticeView* notice) override;
    bool clickedCancelButtonByOutContentView(RUXONoticeView* notice) override;

    // ---- Chat page answers ----
    bool onInitWebViewCompleted(ui::WebView* webView) override;
    bool onUserClickedAndName(int userId, const std::string& name) override;
    bool onEventClicked(int code) override;

    // ---- Chat socket ----
    void webSocketDidOpen(RUXOWebSocket* socket) override;
    void webSocketDidCloseWithCodeReasonWasClean(RUXOWebSocket* socket, int code,
                                                 const std::string& reason, bool wasClean) override;
    void webSocketDidFailWithError(RUXOWebSocket* socket, const std::string& error) override;
    void onReceiveRoomWSUrlMsg(const nlohmann::json& msg) override;
    void onReceiveLoginRoomMsg(const nlohmann::json&) override {}
    void onReceiveRoomOwnerInfoMsg(const RoomOwnerInfo& info) override;
    void onReceiveGiftListMsg(const RecordList<service::GiftInfo>& gifts) override;
    void onReceiveSeatListMsg(const RecordList<service::SeatInfo>& seats) override;
    void onReceiveRtmpUrlMsg(const std::optional<std::string>& mediaAddress) override;
    void onReceiveLiveEndMsg() override;
    void onReceiveStartTimeMsg(double startTime) override;
    void onReceiveSilenceSomeoneMsgBy(const std::shared_ptr<service::UserInfo>& affected,
                                      const std::shared_ptr<service::UserInfo>& acting) override;
    void onReceiveKickSomeoneMsgBy(const std::shared_ptr<service::UserInfo>& affected,
                                   const std::shared_ptr<service::UserInfo>& acting) override;
    void onReceiveChatMsgFromRankToWithChatType(const std::optional<std::string>& text,
                                                const std::shared_ptr<service::UserInfo>& from,
                                                int rank,
                                                const std::shared_ptr<service::UserInfo>& to,
                                                int chatType) override;
    void onReceiveFlyMsg(const std::string& text) override;
    void onReceiveSystemMsg(const std::optional<std::string>& text) override;
    void onReceiveRoomNoticeMsg(const std::optional<std::string>& text) override;
    void onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int roomId, int giftId, const std::optional<std::string>& unit, int count,
        const std::shared_ptr<service::UserInfo>& from,
        const std::shared_ptr<service::UserInfo>& to, int sendPrice, int receivePrice) override;
    void onReceiveAwardsMsg(const std::shared_ptr<service::AwardInfo>& award) override;
    void onReceiveImportantMsg(const nlohmann::json& list) override;
    void onReceiveXiaoLaBaMsg(const RecordList<service::XiaoLaBaInfo>& list) override;
    void onReceiveSeatChangeMsg(const RecordList<service::SeatInfo>& seats) override;
    void onReceiveParkInfoMsg(const RecordList<service::ParkInfo>& parks) override;
    void onReceiveParkChangeMsg(const std::shared_ptr<service::ParkInfo>& park) override;
    void onReceiveAudienceMsg(const nlohmann::json& msg) override;
    void onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
        const RecordList<service::AudienceInfo>& list, int audienceCount, int guestCount,
        int startIndex) override;
    void onReceiveAdminListMsg(const RecordList<service::AudienceInfo>& list) override;
    void onReceiveReflashTodayRankListMsg(const RecordList<service::RankedFans>& list) override;
    void onReceiveTokenChangedMsg() override;
    void onReceiveNotAllowedEnterMsg(const std::optional<std::string>& desc) override;
    void onReceiveVODMsg(const RecordList<service::VODList>& songs) override;
    void onReceiveVODMsgSend() override;
    void onReceiveAcceptVODMsgFromPersonForSong(const nlohmann::json& person,
                                                const nlohmann::json& song) override;
    void onReceiveVODFailedMsg(const std::optional<std::string>& desc) override;
    void onReceiveMaoXianListMsg(const RecordList<service::MaoXianInfo>& list) override;
    void onReceiveMaoXianMsg() override;
    void onReceiveAcceptMaoXianMsgForSong(const nlohmann::json& person,
                                          const nlohmann::json& dare) override;
    void onReceiveMaoXianFailedMsg(const std::string& text) override;
    void onReceiveErrorMsg(const std::string& desc) override;
    void onReceiveNotEnoughMoneyMsg() override;
    void onReceiveReflashMoneyMsg(int64_t balance) override;
    void onReceiveConnectionCloseMsg(int errCode) override;
    void onReceiveLoginNoticeMsg(const nlohmann::json& value) override;
    void onReceiveExclusiveGiftMsg(int kind) override;

    // ---- Left panels (data source of the panels and their dialogs) ----
    RUXOBaseViewController* dataSourceViewController() override { return this; }
    void leftButtonSelectionChangeFromTo(int from, int to) override;
    void panRightRoom(ui::PanGestureRecognizer* pan);
    bool getRoomAudienceList(int start) override;
    bool getRoomAdminList() override;
    std::optional<int> getGuestCount() override { return guestCount; }
    std::optional<int> getLoginedUserID() override;
    std::optional<int> getRoomID() override { return roomID; }
    bool sendGetRankListMsg() override;
    bool helpShowLoadingView(const std::optional<std::string>& text) override;
    bool helpHideLoadingView() override;
    std::optional<std::vector<std::shared_ptr<service::ParkInfo>>> getCarParkInfoArray() override {
        return parkListArray;
    }
    bool onGetParkButtonClicked(int index) override;
    bool onAudienceViewUserClicked(int userId) override;
    bool onAudienceGiftBtnClickedAndName(int userId, const std::string& name) override;
    bool onAudienceChatBtnClickedAndName(int userId, const std::string& name) override;
    bool onAudienceSilenceBtnClicked(int userId) override;
    bool onAudienceKickBtnClickedAndName(int userId, const std::string& name) override;
    bool onAudienceReportBtnClicked(int userId) override;
    std::optional<int> getVODPlayerLevel() override { return actorLevel; }
    std::optional<std::string> getVODPlayerName() override { return nickName.value_or(""); }
    bool sendVOD() override;
    bool VODsendPre(int songId) override;
    bool sendGetMaoXianMsg() override;
    bool sendMaoXianMsg(int maoXianId) override;
    bool onOnlineNotificationButtonClicked(bool subscribed) override;
    void addUserToGiftListAndName(int userId, const std::string& name);
    void showUserCard(int userId);

    // ---- Seats and parking ----
    void layoutSofaView();
    void onGetSofaButtonClickedAtPosition(SofaButtonView* seat, int position) override;
    void layoutParkView(const std::shared_ptr<service::ParkInfo>& park);
    void showCarInfo(const std::shared_ptr<service::ParkInfo>& park);
    void requestMyCarInfo();
    void showChooseCarNoticeView();
    void onCarButtonClicked(ui::Control* button);
    void sendGetParkMsg();
    void showBidNoticeViewWithNoticeMode(int mode);
    void addMoneyForGetSofa(ui::Control* button);
    // The confirm and cancel of the seat, parking and go-live notice modes;
    // false for the other modes.
    bool panelNoticeConfirm(int mode);
    bool panelNoticeCancel(int mode);
    void scrollViewDidScroll(ui::ScrollView* scrollView) override;

    // ---- Popovers and slide show ----
    void showPopoverForViewWithArrayAndWidth(ui::View* anchor,
                                             const std::vector<std::string>& items, int width);
    // A list popover is showing; the buttons that open one ignore taps then.
    bool popoverOpen() const;
    void didSelectItemAt(int row) override;
    void popoverControllerDidDismissPopover(ui::PopoverController* popover) override;
    // Lets go of the list popover, fading it out: a popover the room no
    // longer holds no longer calls back into it, however long it fades.
    void dropPopover();
    void showAlbumSlideShow();
    void removeSlideShow();

    // ---- Moving lines, marquee and loudspeaker strip ----
    std::shared_ptr<MarqueeView> marqueeView;
    std::shared_ptr<ui::View> marqueeViewParent;
    std::shared_ptr<XiaoLaBaView> labaView;
    void showMovingVODViewWithSongIsMaoXian(const std::string& from, const std::string& song,
                                            bool isMaoXian);
    // The lines crossing rightRoom; none without it.
    CrossingLines* crossingLines();
    std::shared_ptr<CrossingLines> crossingLines_;

    // ---- Notice dialogs: the share picture, the store, the kick ----
    ui::ImagePtr screenShotImage;
    // The store as a dialog over the room, on its car page or its membership page.
    void showStoreDialog(const std::string& title, bool carPage);
    // "糟糕！你被…踢出房间了。" with the kicker's name in pink, 240 x 44.
    static ui::ViewPtr KickNoticeContent(const std::string& kicker);

    // ---- Chat input: flying messages, loudspeaker, emoticons, keyboard ----
    std::shared_ptr<ui::Button> msgBtTarget, msgBtFlyScreen, msgBtEmotion, msgBtXiaoLaBa;
    std::shared_ptr<ui::View> emotionPanel;
    std::shared_ptr<ui::ImageView> emotionPanelBg;
    std::shared_ptr<ui::View> inputLaBaView;
    std::shared_ptr<ui::TextView> laBaTextView;
    std::shared_ptr<ui::Label> laBaCountLabel;
    ui::Rect _rcTextInput, _rcEmotionInput;
    void onSendFlyMsgBtnClicked(ui::Control* sender);
    void onSendXiaoLaBaBtnClicked(ui::Control* sender);
    void onMsgEmoBtnClicked(ui::Control* sender);
    void onEmoBtnClicked(ui::Control* sender);
    void initEmotionPanel();
    bool showHideEmotionPanel(bool show);
    void onUIKeyboardWillShowNotification(const plat::Notification& n);
    void onUIKeyboardWillHideNotification(const plat::Notification& n);
    void moveMessageBar(double lift, double duration, unsigned curve);
    std::optional<bool> textViewShouldChangeTextInRange(ui::TextView* tv, size_t location,
                                                        size_t length,
                                                        const std::string& text) override;
    void textViewDidChange(ui::TextView* tv) override;
    static constexpr int kXiaoLaBaMaxLength = 40;  // UTF-16 units

    // ---- Gift panel ----
    std::shared_ptr<ui::Button> giftBtCount, giftBtTarget, giftBtSend;
    std::shared_ptr<ui::View> giftToolBar, giftPanel;
    std::shared_ptr<ui::ScrollView> tabScroll, contentScroll;
    std::shared_ptr<MyPageControl> giftPageControl;
    static const std::vector<std::pair<int, std::string>>& GiftCountChoices();
    void initGiftPanel();
    void setGiftPanelContent();
    void onGiftCatalogBtnClicked(ui::Control* tab);
    void onSingleGiftBtnClicked(ui::Control* cell);
    int checkGiftBelong(const service::GiftInfo& gift) const;
    void onShowHideGiftPanelBtnClicked(ui::Control* sender);
    void showHideGiftPanel(bool show);
    void onGiftCountBtnClicked(ui::Control* sender);
    void onGiftTargetBtnClicked(ui::Control* sender);
    void onSendGiftBtnClicked(ui::Control* sender);
    void animateSelectedGiftLayer();
    void initGiftStarPanel();
    void onGiftStarBtnClicked(ui::Control* sender);
    void onMsgTargetBtnClicked(ui::Control* sender);
    // ---- Sharing ----
    std::shared_ptr<ui::View> shareView;
    std::shared_ptr<ui::Button> shareBtn;
    // The interface file's top-left way out (onBack:) and the header's
    // follow button (onLikeBtnClicked:).
    std::shared_ptr<ui::Button> backBtn;
    std::shared_ptr<ui::Button> likeBtn;
    void onShareBtnClicked(ui::Control* sender);
    void onShareToBtnClicked(ui::Control* sender);
    // The room as the user sees it, at 800 x 600.
    gfx::ImagePtr screenShot();

    // Tests: what the loading panel and the slide show request look like.
    bool isLoadingShown() const { return loadingView != nullptr; }
    bool isSlideShowPending() const { return slideShowTimer_ != 0; }

  private:
    void stopFollowingKeyboard();
    void loadPanelViews(ui::View* root);
    void loadShareViews(ui::View* header);
    std::shared_ptr<RoomSharer> sharer_;
    void setUpPanels();
    void myCarsArrived(std::vector<std::shared_ptr<service::TACarInfo>> cars, bool answered);
    bool albumRequested_ = false;
    bool hasVideo_ = false;  // a media address is playing
    void showCloseAlert();
    void showAlert(const std::string& title, const std::string& cancel,
                   const std::optional<std::string>& other, int tag);
    void showSlideShowLater();
    void cancelSlideShow();
    void runOnMainIfAlive(std::function<void(RUXOVideoChatViewController&)> fn);

    struct Waker {
        std::mutex m;
        std::condition_variable cv;
        plat::MainLoopWait mainWait;  // the wait is one for the main loop's timer
        bool done = false;
        void wake();
        void wait();
    };
    void stopAnimations();
    void layoutRoomPieces(ui::View* root);
    void showKickNotice(const service::UserInfo& kicker);
    bool keyboardObserved_ = false;
    plat::NotificationCenter::ObserverId keyboardShowObserver_ = 0, keyboardHideObserver_ = 0;
    ui::View* flyingIcon_ = nullptr;  // the gift icon flying to the video, if any

    plat::RunLoop::TimerId loadingTimer_ = 0;
    plat::RunLoop::TimerId slideShowTimer_ = 0;
    plat::NotificationCenter::ObserverId chargeObserver_ = 0;
    // Guards giftAnimView, awardWaker_ and left_ between the workers and the main thread.
    std::mutex animMutex_;
    bool left_ = false;
    std::shared_ptr<Waker> awardWaker_;
};

}  // namespace room
