// The chat pages and what the room writes into them; chat input; the room's
// state messages; gift and award messages with their animation queues.
#include "platform/ui/Render.h"
#include "room/views/LineViews.h"
#include "room/views/MarqueeLabel.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

using room::ChatWebViewManager;
using room::RUXOVideoChatViewController;
using roomtest::RoomScreenTest;

// Both fields are set, so expected texts can rely on the id and the name. The id -1 is used below
// for everybody in the room.
std::shared_ptr<service::UserInfo> User(int id, const std::string& name) {
    auto u = std::make_shared<service::UserInfo>();
    u->userId = id;
    u->nickname = name;
    return u;
}

// The scripts a page was given since `from`.
std::vector<std::string> ScriptsSince(const std::shared_ptr<ui::WebView>& w, size_t from) {
    const auto& all = w->evaluatedScripts();
    // The min keeps the start within the list: if fewer scripts exist than the caller counted, the
    // result is empty instead of a range that starts past the end.
    return std::vector<std::string>(all.begin() + std::min(from, all.size()), all.end());
}

// Notes the page's callbacks in one list, so a test checks their order across kinds as well as
// their content. Each override uses the comma operator to record the call and then answer true.
struct PageDelegate : room::ChatWebViewManagerDelegate {
    std::vector<std::string> calls;
    bool onInitWebViewCompleted(ui::WebView*) override { return calls.push_back("ready"), true; }
    bool onUserClickedAndName(int id, const std::string& name) override {
        return calls.push_back("user " + std::to_string(id) + " " + name), true;
    }
    bool onEventClicked(int code) override {
        return calls.push_back("event " + std::to_string(code)), true;
    }
};

// Compares the exact script each kind of line hands to the page. The markup carries the classes
// and the android_user_id that make names clickable, so a change in a quote or an attribute shows
// up here.
TEST_F(RoomScreenTest, ChatPageLinesAreTheirFragments) {
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 200));
    ChatWebViewManager mgr(web.get());
    PageDelegate d;
    mgr.delegate = &d;
    // The page is ready only after the run loop has turned; reading its content or adding lines
    // before that would test a page that has not loaded.
    ASSERT_TRUE(Pump([&] { return !d.calls.empty(); }));
    EXPECT_EQ(d.calls[0], "ready");
    EXPECT_NE(web->pageContent().find("function appendItem"), std::string::npos);

    auto a = User(7, "Ann"), all = User(-1, "所有人"), b = User(9, "Bo");
    const std::string div = "<div class='android_item_div' style='font-size:15px;color:#000000'>";
    const std::string from =
        "<a href='javascript:' class='android_from person' android_user_id='7'>Ann</a>";
    const std::string toB =
        "<a href='javascript:' class='android_to person' android_user_id='9'>Bo</a>";
    // Each row pairs a call with the one script expected from it. A message to id -1 names no
    // recipient, while one to Bo adds his link, and the private flag adds the whisper wording and
    // the red text. The system message shows its double quotes as single ones, since the fragment
    // sits inside a double-quoted script string.
    struct Row {
        std::function<void()> add;
        std::string script;
    } rows[] = {
        {[&] { mgr.addChatMessageFromIsNO1ToWithIsPrivate(*a, false, *all, "hi", false); },
         "appendItem(\"" + div + from + "说:<span class='android_content'>hi</span></div>\");"},
        {[&] { mgr.addChatMessageFromIsNO1ToWithIsPrivate(*a, true, *b, "hi", true); },
         "appendItem(\"" + div + "<img src='phb-1@2x.png' height='25'/>" + from + "对" + toB +
             "悄悄说:<span class='android_content' style='color:#FF0000'>hi</span></div>\");"},
        {[&] { mgr.addKickMessageBy(*a, *b); },
         "appendItem(\"" + div + from + "被" + toB +
             "<span class='android_content'>踢出房间了</span></div>\");"},
        {[&] { mgr.addSystemMessageAndAddition("say \"x\"", std::nullopt); },
         "appendNotice(\"<div class='android_item_div' style='font-size:15px;color:#449101'>"
         "<span class='android_content'>say 'x'</span></div>\");"},
        // Names from outside are escaped for the page and the script string.
        {[&] {
             // The name passes two layers. For the page its angle brackets and quote become
             // character references; for the script string its backslash is doubled. The empty
             // text still gets its span, so the line keeps its shape.
             mgr.addChatMessageFromIsNO1ToWithIsPrivate(*User(5, "<b>\"x\\"), false, *all, "",
                                                        false);
         },
         "appendItem(\"" + div +
             "<a href='javascript:' class='android_from person' "
             "android_user_id='5'>&lt;b&gt;&quot;x\\\\</a>"
             "说:<span class='android_content'></span></div>\");"},
    };
    for (const auto& row : rows) {
        // Counting first and comparing with a one-element list checks the script's text and also
        // that the call ran exactly one script.
        size_t before = web->evaluatedScripts().size();
        row.add();
        EXPECT_EQ(ScriptsSince(web, before), std::vector<std::string>{row.script});
    }
    mgr.clear();
    EXPECT_EQ(web->evaluatedScripts().back(), "clear();");
}

// The page reports clicks by navigating to special addresses. The manager turns these into
// delegate calls and refuses the navigation, so every simulated load here is expected to return
// false and the chat page stays in place.
TEST_F(RoomScreenTest, ChatPageClicksComeBackAsPageLoads) {
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 200));
    ChatWebViewManager mgr(web.get());
    PageDelegate d;
    mgr.delegate = &d;
    ASSERT_TRUE(Pump([&] { return !d.calls.empty(); }));
    // Drops the ready entry, so the comparison at the end holds clicks only.
    d.calls.clear();
    const std::string page = "file:///res/images/";
    // The part after the id is percent-encoded UTF-8: %E6%88%91 has to arrive as the single
    // character 我, next to the id 77.
    EXPECT_FALSE(web->simulateNavigation(page + "RUXO_Chat_appendItem:77:%E6%88%91",
                                         ui::WebNavigationType::Other));
    EXPECT_FALSE(
        web->simulateNavigation(page + "RUXO_Chat_appendNotice:5", ui::WebNavigationType::Other));
    // These two use addresses built by RoomLinkAddress, not the page's own prefix, and come back
    // as events 3 and 2 in the order they are followed.
    EXPECT_FALSE(web->simulateNavigation(ChatWebViewManager::RoomLinkAddress("/buyPropFromRoom")));
    EXPECT_FALSE(web->simulateNavigation(ChatWebViewManager::RoomLinkAddress("/loginFromRoom")));
    // An ordinary web address is refused as well, but it causes no delegate call. It reaches the
    // prompts list as an open request, which the last check expects as its only entry.
    EXPECT_FALSE(web->simulateNavigation("http://elsewhere.example/page"));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"user 77 我", "event 5", "event 3", "event 2"}));
    EXPECT_EQ(prompts, std::vector<std::string>{"open http://elsewhere.example/page"});
}

// A link survives only in the plain form with a web address and nothing else in its tag. A script
// address or an extra onclick turns the whole element into visible text, closing tag included,
// instead of having just the bad part removed.
TEST_F(RoomScreenTest, SystemTextsKeepPlainLinksOnly) {
    struct Row {
        std::string in, out;
    } rows[] = {
        {"<a href='http://x.example/p'>go</a> now", "<a href='http://x.example/p'>go</a> now"},
        {"<a href='javascript:alert(1)'>x</a>",
         "&lt;a href=&#39;javascript:alert(1)&#39;&gt;x&lt;/a&gt;"},
        {"<img src=x onerror=y>", "&lt;img src=x onerror=y&gt;"},
        {"<a href='http://x' onclick='y'>z</a>",
         "&lt;a href=&#39;http://x&#39; onclick=&#39;y&#39;&gt;z&lt;/a&gt;"},
        // Double quotes show as single ones, in the text and in a link.
        {"say \"x\"", "say &#39;x&#39;"},
        {"<a href=\"http://x.example/p\">\"go\"</a>",
         "<a href='http://x.example/p'>&#39;go&#39;</a>"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ChatWebViewManager::SanitizeSystemHtml(r.in), r.out) << r.in;
}

// User 1001 is the one logged in. That user's own lines go to the private page when a single
// person is addressed, and so do lines addressed to 1001. Type 2 goes there even between strangers
// 7 and 9, while type 1 between the same two stays public. In the first three rows 1001 appears as
// 我 although the message calls it u1001.
TEST_F(RoomScreenTest, ReceivedChatGoesToItsPage) {
    LogIn(1001, "tok");
    Enter();
    struct Row {
        int from, to, type;
        bool privatePage;
        std::string expect;
    } rows[] = {
        {1001, -1, 0, false, "android_user_id='1001'>我</a>说:"},
        {1001, 9, 1, true, "android_user_id='1001'>我</a>对"},
        {7, 1001, 1, true, "android_user_id='1001'>我</a>说:"},
        {7, 9, 2, true, "悄悄说:"},
        {7, 9, 1, false, "android_user_id='9'>u9</a>说:"},
    };
    for (const auto& r : rows) {
        // Both pages are counted before the message, because a line on the wrong page matters as
        // much as a missing one.
        size_t pub = screen->chatWebView->evaluatedScripts().size();
        size_t pri = screen->chatPrivateWebView->evaluatedScripts().size();
        screen->onReceiveChatMsgFromRankToWithChatType(
            std::string("hi"), User(r.from, "u" + std::to_string(r.from)), 0,
            User(r.to, "u" + std::to_string(r.to)), r.type);
        auto pubNew = ScriptsSince(screen->chatWebView, pub);
        auto priNew = ScriptsSince(screen->chatPrivateWebView, pri);
        // The sum must be one, so a line written to both pages fails even when the expected page
        // has it.
        ASSERT_EQ(pubNew.size() + priNew.size(), 1u);
        const auto& got = r.privatePage ? priNew : pubNew;
        ASSERT_EQ(got.size(), 1u) << r.from << "->" << r.to;
        EXPECT_NE(got[0].find(r.expect), std::string::npos) << got[0];
    }
}

TEST_F(RoomScreenTest, SendingChatPreparesTheText) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    // Without the performer's entry, the first media address keeps everybody.
    screen->msgTextField->setText("a\"b\\c /亲吻 /亲");
    screen->onSendMsgBtnClicked(nullptr);
    // The quote and the backslash travel as character references. The code /亲吻 becomes [x_03kiss],
    // while /亲, only the beginning of a code, stays as typed. The id -1 addresses everybody.
    EXPECT_TRUE(WaitFrame(
        R"({"MsgTag":10010209,"dUserId":-1,"chatType":0,"contentType":1,"content":"a&quot;b&#92;c [x_03kiss] /亲"})"));
    // The field is emptied once the message is sent, so a second tap does not repeat it.
    EXPECT_TRUE(screen->msgTextField->text().empty());

    // Private chat needs one person. With everybody still selected the tap must leave the button
    // off; after Bo is chosen the same tap works, and the next message goes to 9 with chatType 2.
    screen->onPrivateMsgBtnClicked(nullptr);
    EXPECT_FALSE(screen->privateBtn->isSelected());
    screen->addUserToMsgListAndName(9, "Bo");
    screen->onPrivateMsgBtnClicked(nullptr);
    screen->msgTextField->setText("x");
    screen->onSendMsgBtnClicked(nullptr);
    EXPECT_TRUE(
        WaitFrame(R"({"MsgTag":10010209,"dUserId":9,"chatType":2,"contentType":1,"content":"x"})"));

    // A paste is cut to 100 UTF-16 units.
    std::string longText(150, 'z');
    // The answer false tells the field not to apply the change itself, because the handler has
    // already put in the shortened text: 150 letters pasted into an empty field leave 100.
    EXPECT_EQ(
        screen->textFieldShouldChangeCharactersInRange(screen->msgTextField.get(), 0, 0, longText),
        std::optional<bool>(false));
    EXPECT_EQ(screen->msgTextField->text(), std::string(100, 'z'));
}

// Choosing a chat or gift target already in its list selects it and shows
// the name it was chosen by, as the list of targets does not keep up with
// renames.
TEST_F(RoomScreenTest, ChoosingAKnownTargetShowsTheNameItWasChosenBy) {
    Enter();
    screen->addUserToMsgListAndName(9, "Bo");
    screen->addUserToGiftListAndName(9, "Bo");
    // The sizes are taken after Bo was added, so Bo sits at the last index, messages - 1, which
    // the selection check uses further down.
    const size_t messages = screen->msgToArray.size(), gifts = screen->giftToArray.size();
    // Choosing Mei moves the selection away from Bo and adds an entry. Without this step the later
    // check could pass merely because Bo was still selected.
    screen->addUserToMsgListAndName(7, "Mei");
    screen->addUserToMsgListAndName(9, "Bo Renamed");
    screen->addUserToGiftListAndName(9, "Bo Renamed");
    // Only Mei accounts for the extra entry; choosing 9 again under another name adds none. The
    // gift list, where nobody new was chosen, keeps its size.
    EXPECT_EQ(screen->msgToArray.size(), messages + 1);
    EXPECT_EQ(screen->giftToArray.size(), gifts);
    EXPECT_EQ(screen->selMsgToIndex, int(messages) - 1);
    EXPECT_EQ(screen->msgLabelTarget->text(), "Bo Renamed");
    EXPECT_EQ(screen->targetLabel->text(), "Bo Renamed");
}

// No login happens here. Sending and starting to edit must each bring up the prompt, hence two
// entries, and the false answer keeps the keyboard from opening for a guest.
TEST_F(RoomScreenTest, GuestsGetTheLoginPromptInsteadOfChat) {
    Enter();
    screen->msgTextField->setText("x");
    screen->onSendMsgBtnClicked(nullptr);
    EXPECT_EQ(screen->textFieldShouldBeginEditing(screen->msgTextField.get()),
              std::optional<bool>(false));
    EXPECT_EQ(prompts, (std::vector<std::string>{"prompt", "prompt"}));
}

// Walks one screen through the messages that change the room's state. The steps build on each
// other: the notice part needs a guest, the balance part needs the login that follows it, and the
// refusal comes last because it makes the room ask its parent to hide it.
TEST_F(RoomScreenTest, RoomStateMessages) {
    Enter();
    chat.Push(
        R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":88,"nickname":"Lan","actorLevel":5}}})");
    // Two entries mean everybody plus the performer, so the size shows that the frame has been
    // handled before the labels are read.
    ASSERT_TRUE(Pump([&] { return screen->msgToArray.size() == 2; }));
    EXPECT_EQ(screen->nickNameLabel->text(), "Lan");
    EXPECT_EQ(screen->roomIDLabel->text(), "(88)");
    EXPECT_EQ(screen->actorLevel, 5);
    // The frame names no star gifts, and the button is expected to be hidden.
    EXPECT_TRUE(screen->giftStarBtn->isHidden());
    EXPECT_EQ(screen->targetLabel->text(), "Lan");
    Stream();
    // Starting the stream selects the performer at index 1, who is in the list by now. In the chat
    // sending test no such entry exists, and the selection stays on everybody.
    EXPECT_EQ(screen->selMsgToIndex, 1);
    EXPECT_EQ(screen->msgLabelTarget->text(), "Lan");

    // Notice: a label that is replaced, then removed by an empty notice.
    auto label = [&] {
        // Looks the label up by tag on each call. A new notice replaces the view, so a pointer
        // kept from an earlier look could refer to a label that is no longer shown.
        return screen->annoucementBgView->viewWithTagAs<room::MarqueeLabel>(
            RUXOVideoChatViewController::kRoomNoticeLabelTag);
    };
    size_t pri = screen->chatPrivateWebView->evaluatedScripts().size();
    screen->onReceiveRoomNoticeMsg(std::string("one"));
    screen->onReceiveRoomNoticeMsg(std::string("two"));
    ASSERT_TRUE(label());
    EXPECT_EQ(label()->text(), "two");
    // The notice and the money button share the place: the button hides while a notice shows and
    // is back once the notice is removed.
    EXPECT_TRUE(screen->annoucementMoneyBtn->isHidden());
    screen->onReceiveRoomNoticeMsg(std::nullopt);
    EXPECT_FALSE(label());
    EXPECT_FALSE(screen->annoucementMoneyBtn->isHidden());
    // A guest is reminded on the private page each time.
    auto reminders = ScriptsSince(screen->chatPrivateWebView, pri);
    // Three notice calls give three reminders, so the call that only removes the notice counts
    // too.
    ASSERT_EQ(reminders.size(), 3u);
    EXPECT_NE(reminders[0].find("/loginFromRoom'>点击查看</a>"), std::string::npos);

    // Balance, errors and the live end.
    LogIn(1001, "tok");
    // The fraction is dropped and not rounded: 1234567.9 has to show as 1,234,567, and the stored
    // balance must agree with the label.
    chat.Push(R"({"MsgTag":10010238,"leftMoney":1234567.9})");
    ASSERT_TRUE(Pump([&] { return screen->moneyLabel->text() == "1,234,567"; }));
    EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money, 1234567);
    // The toast shows the tags as written, so the server's text is taken as plain text and not as
    // markup.
    chat.Push(R"({"MsgTag":20020199,"desc":"<b>no</b>"})");
    ASSERT_TRUE(Pump([&] { return !Toasts(screen->view()).empty(); }));
    EXPECT_EQ(Toasts(screen->view()).back(), "<b>no</b>");
    // The end of the live show stops the player, tells the viewer and leaves the slide show
    // waiting to start.
    chat.Push(R"({"MsgTag":10010211})");
    ASSERT_TRUE(Pump([&] { return player.back() == "stop"; }));
    EXPECT_EQ(Toasts(screen->view()).back(), "直播结束");
    EXPECT_TRUE(screen->isSlideShowPending());
    // The room as it looks now, for a person to look at.
    EXPECT_FALSE(ui::WritePicture(screen->view(), "room-screen").empty());

    // A refused entry shows an alert with a single button, and only pressing that button makes the
    // room ask its parent to hide it.
    chat.Push(R"({"MsgTag":20020130,"desc":"不能进入"})");
    auto alert = WaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "不能进入");
    EXPECT_EQ(Buttons(alert), std::vector<std::string>{plat::Localized("OK")});
    alert->pressButtonAtIndex(0);
    EXPECT_EQ(parent.calls, std::vector<std::string>{"hide"});
}

// The minus sign must not count as a digit. In -123456 grouping from the right leaves the sign in
// front of 123, and treating it as a digit would give -,123,456. The values 999 and 1000 stand on
// either side of the first comma.
TEST_F(RoomScreenTest, MoneyIsGroupedByThousands) {
    struct Row {
        long long v;
        const char* s;
    } rows[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-123, "-123"},
               {-1234, "-1,234"}, {-123456, "-123,456"}};
    for (const auto& r : rows) EXPECT_EQ(RUXOVideoChatViewController::FormatMoney(r.v), r.s);
}

TEST_F(RoomScreenTest, FollowingThePerformer) {
    LogIn(1001, "tok");
    MakeScreen();
    // 100000 brackets opened and closed again: well-formed JSON, but nested far deeper than an
    // answer ever needs.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Check answers whether the performer is already followed, and follow answers the request
    // itself. The two numbers run on through the table, because the service and the login keep
    // their state between rows. A count of 1 sends no request. An unreadable check counts as not
    // followed, so the request still goes out. A failed request raises follows but not
    // followCount, as in the fourth row, where they read 3 and 2.
    struct Row {
        std::string check, follow, toast;
        size_t follows;
        int followCount;
    } rows[] = {
        {R"({"TagCode":0,"count":1})", R"({"TagCode":0})", "已关注", 0, 0},
        {R"({"TagCode":0,"count":0})", R"({"TagCode":0})", "关注成功", 1, 1},
        {"not json", R"({"TagCode":0})", "关注成功", 2, 2},
        {R"({"TagCode":0,"count":0})", R"({"TagCode":5})", "关注失败", 3, 2},
        // Answers nested past the reader's bound count as no answer.
        {R"({"TagCode":0,"count":)" + deep + "}", R"({"TagCode":0})", "关注成功", 4, 3},
        {R"({"TagCode":0,"count":0})", R"({"TagCode":0,"x":)" + deep + "}", "关注失败", 5, 3},
    };
    for (const auto& r : rows) {
        service.SetEntranceAnswer("10003014", testsupport::Answer(200, r.check));
        service.SetEntranceAnswer("10003001", testsupport::Answer(200, r.follow));
        plat::RunLoop::Main().RunFor(4);  // the last toast has gone
        ASSERT_TRUE(Toasts(screen->view()).empty());
        // The counter is never reset, so each row compares the difference and expects one update
        // for a successful follow and none otherwise.
        const int focusUpdates = app.focusUpdates;
        screen->likeBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(Pump([&] { return !Toasts(screen->view()).empty(); }, 2)) << r.toast;
        // A new follow reloads the followed-performers tab.
        EXPECT_EQ(app.focusUpdates - focusUpdates, r.toast == "关注成功" ? 1 : 0) << r.toast;
        EXPECT_EQ(Toasts(screen->view()).back(), r.toast);
        auto follows = service.EntranceRequests("10003001");
        // Requests add up over the rows, so an unwanted request in the first row or a missing one
        // later shifts the number.
        EXPECT_EQ(follows.size(), r.follows);
        if (!follows.empty()) {
            EXPECT_EQ(follows.back().parameter->value("followedIds", ""), "88");
        }
        EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->followCount,
                  r.followCount);
    }
}

// The catalogue is looked at before the count: 50 gifts make a Shape in catalogue 1 but GifEngine
// in catalogue 10. In catalogue 1 counts below 50 play a Sequence, the particular counts 50, 1314
// and 3344 a Shape, and neighbours such as 51 and 3345 Particle. The rows sit right next to these
// limits, so a shifted comparison fails.
TEST_F(RoomScreenTest, AnimationKindsByCatalogueAndCount) {
    struct Row {
        int catalog, count;
        room::GiftAnimKind kind;
    } rows[] = {
        {10, 50, room::GiftAnimKind::GifEngine}, {44, 520, room::GiftAnimKind::SWF},
        {1, 49, room::GiftAnimKind::Sequence},   {1, 50, room::GiftAnimKind::Shape},
        {1, 51, room::GiftAnimKind::Particle},   {1, 1314, room::GiftAnimKind::Shape},
        {1, 3344, room::GiftAnimKind::Shape},    {1, 3345, room::GiftAnimKind::Particle},
    };
    for (const auto& r : rows) {
        service::GiftMsgInfo m;
        m.giftInfo = std::make_shared<service::GiftInfo>();
        m.giftInfo->catalogId = r.catalog;
        m.count = r.count;
        EXPECT_EQ(RUXOVideoChatViewController::GiftAnimKindFor(m), r.kind)
            << r.catalog << "/" << r.count;
    }
}

TEST_F(RoomScreenTest, GiftMessagesWriteLinesAndQueueAnimations) {
    LogIn(1001, "tok");
    Enter();
    auto gift = std::make_shared<service::GiftInfo>();
    gift->giftId = 12;
    gift->catalogId = 1;
    gift->iphoneSmallIcon = "g12.png";
    // Only gift 12 is made known to the room, which leaves 13 as the unknown gift used below.
    screen->onReceiveGiftListMsg({gift});
    // Keeps a started animation running until release is called, so the test can see that the next
    // one waits.
    anims.hold = true;
    auto send = [&](int roomId, int giftId, int count, int from, int to, int price) {
        screen->onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
            roomId, giftId, std::string("个"), count, User(from, "u"), User(to, "v"), price,
            price / 2);
    };
    size_t pub = screen->chatWebView->evaluatedScripts().size();
    // Whether a gift animates depends on count times price. 40 x 5 is 200 and plays, 1 x 199 falls
    // one coin short, and 99 x 10 is 990 and has to wait its turn.
    send(88, 12, 40, 7, 88, 5);      // 200 coins: animates
    send(88, 12, 1, 7, 88, 199);     // a line only
    send(88, 12, 99, 7, 88, 10);     // animates after the first
    send(77, 12, 10, 1001, 88, 30);  // another room: the sender still pays
    send(88, 13, 10, 1001, 88, 30);  // unknown gift: the sender still pays
    // Two gifts sent by 1001, each 10 x 30 = 300 coins, bring the starting 1000 down to 400. Gifts
    // sent by user 7 leave this balance alone.
    EXPECT_EQ(service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->money, 1000 - 600);
    EXPECT_EQ(screen->moneyLabel->text(), "400");
    auto lines = ScriptsSince(screen->chatWebView, pub);
    // Only the three gifts for room 88 that the list knows get a line; the other two change the
    // balance without writing anything.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("送给"), std::string::npos);
    EXPECT_NE(lines[0].find("40个<img src='/cache/g12.png'/>"), std::string::npos);

    // One animation at a time, in arrival order.
    ASSERT_TRUE(Pump([&] { return anims.get().size() == 1; }));
    EXPECT_EQ(anims.get(), std::vector<std::string>{"start sequence:40"});
    anims.release();
    ASSERT_TRUE(Pump([&] { return anims.get().size() == 3; }));
    // The end of the first comes before the start of the second, which shows that the two never
    // overlap.
    EXPECT_EQ(anims.get(),
              (std::vector<std::string>{"start sequence:40", "end sequence:40", "start shape:99"}));
    // Leaving stops the running one; waiting ones never play.
    send(88, 12, 60, 7, 88, 10);
    screen->onBack(nullptr);
    // Waiting for the queue to drain first matters: an animation that started late would otherwise
    // appear only after the checks.
    ASSERT_TRUE(screen->giftAnimQueue->WaitUntilAllOperationsAreFinished(10));
    EXPECT_EQ(anims.stops, 1);
    EXPECT_EQ(anims.get().back(), "end shape:99");
    // Four entries are two starts and two ends. A start for the waiting 60 would make a fifth.
    EXPECT_EQ(anims.get().size(), 4u);
}

// A chat frame can name any count, price or balance: the balance moves by
// count x price held within its range, never wrapping round, and a negative
// count or price, or a balance that is no number of coins, moves nothing.
TEST_F(RoomScreenTest, HostileMoneyFramesCannotTurnTheBalanceOver) {
    using nlohmann::json;
    constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    // The cast comes before the multiplication, so the product is formed in 64 bits; two 32-bit
    // factors would overflow. Two such frames still fit below a balance of 1000, leaving
    // 8589935590 above the minimum, and the third would pass it. That is why the row that reaches
    // kMin needs three.
    constexpr int64_t kMost = int64_t(INT32_MAX) * INT32_MAX;  // one frame's most
    LogIn(1001, "tok");
    Enter();
    // Count and prices are passed as json and not int, so a row can send a number wider than 32
    // bits. Sender and receiver decide the direction: from 1001 is a debit, to 1001 a credit.
    auto gift = [](int from, int to, json count, json send, json receive) {
        return json{{"MsgTag", 10010208}, {"roomId", 88},       {"giftId", 12},
                    {"unit", "个"},       {"sUserId", from},    {"sNickname", "s"},
                    {"dUserId", to},      {"dNickname", "d"},   {"giftCount", count},
                    {"sendPrice", send},  {"rsvPrice", receive}};
    };
    // The award goes to the logged-in user, with playFlash 0, so it changes the balance without a
    // moving line.
    auto award = [](json count) {
        return json{{"MsgTag", 20020132},
                    {"count", count},
                    {"userInfo", {{"userId", 1001}}},
                    {"playFlash", 0}};
    };
    const json maxInt = INT32_MAX;
    // The balance is set to before, the frames are pushed in order, and after is what must remain.
    // The row with 4294967301, which is 2^32 + 5, would cost 5 coins if cut to 32 bits; held at
    // the 32-bit maximum it leaves 1000 - 2147483647. In the earning row kMax - kMost + 1 plus
    // kMost is one coin too many, so it stops at kMax. Text is accepted if it reads as a number:
    // "77.5" gives 77, "nan" changes nothing.
    struct Row {
        const char* what;
        int64_t before;
        std::vector<json> frames;
        int64_t after;
    } rows[] = {
        {"the most one gift frame takes", 1000, {gift(1001, 7, maxInt, maxInt, 0)}, 1000 - kMost},
        {"three such frames stop at the lowest balance",
         1000,
         {gift(1001, 7, maxInt, maxInt, 0), gift(1001, 7, maxInt, maxInt, 0),
          gift(1001, 7, maxInt, maxInt, 0)},
         kMin},
        {"a debit past the lowest balance", kMin + 5, {gift(1001, 7, 1, 10, 0)}, kMin},
        {"a credit past the highest balance", kMax - 5, {gift(7, 1001, 1, 0, 10)}, kMax},
        {"a gift frame earning past the highest balance",
         kMax - kMost + 1,
         {gift(7, 1001, maxInt, 0, maxInt)},
         kMax},
        {"an award past the highest balance", kMax - 5, {award(10)}, kMax},
        {"a negative count sent", 1000, {gift(1001, 7, -5, 100, 0)}, 1000},
        {"a negative price sent", 1000, {gift(1001, 7, 5, -100, 0)}, 1000},
        {"a negative count received", 1000, {gift(7, 1001, -5, 0, 100)}, 1000},
        {"a negative price received", 1000, {gift(7, 1001, 5, 0, -100)}, 1000},
        {"a count past 32 bits is held, not wrapped to 5",
         1000,
         {gift(1001, 7, json(4294967301LL), 1, 0)},
         1000 - INT32_MAX},
        {"a negative award", 1000, {award(-500)}, 1000},
        {"a balance past 64 bits", 1000, {{{"MsgTag", 10010238}, {"leftMoney", 1e300}}}, 1000},
        {"a negative balance", 1000, {{{"MsgTag", 10010238}, {"leftMoney", -5}}}, 1000},
        {"a balance that is not a number",
         1000,
         {{{"MsgTag", 10010238}, {"leftMoney", "nan"}}},
         1000},
        {"no balance", 1000, {{{"MsgTag", 10010238}}, {{"MsgTag", 10010202}, {"self", {}}}}, 1000},
        {"a balance as text", 1000, {{{"MsgTag", 10010238}, {"leftMoney", "77.5"}}}, 77},
    };
    auto me = [] { return service::LoginUserInfoMgr::sharedInstance().userDetailInfo(); };
    int mark = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        me()->money = row.before;
        for (const auto& f : row.frames) chat.Push(f.dump());
        // Frames arrive in order: once the marker shows, the row's are handled.
        const std::string text = "mark " + std::to_string(++mark);
        // The number rises with each row, so the text of an earlier marker cannot end the wait for
        // this one.
        chat.Push(json{{"MsgTag", 30000001}, {"content", text}}.dump());
        ASSERT_TRUE(Pump([&] {
            // The bracket after the text closes the match: looking for "mark 1" alone would also
            // find "mark 10".
            for (const auto& s : Scripts(screen->chatPrivateWebView))
                if (s.find(text + "<") != std::string::npos) return true;
            return false;
        }));
        EXPECT_EQ(me()->money, row.after);
        // Rows that move nothing skip the label. The starting balance was written straight into
        // the login data, which does not redraw the label, so it may still show the previous row's
        // value.
        if (row.after != row.before) {
            EXPECT_EQ(screen->moneyLabel->text(),
                      RUXOVideoChatViewController::FormatMoney(row.after));
        }
    }
}

TEST_F(RoomScreenTest, AwardLinesStartAtLeastTheirWidthApart) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    // The count is the coins won, and flash decides whether a moving line is shown besides the
    // chat line.
    auto award = [&](int user, const std::string& name, int count, int flash) {
        auto a = std::make_shared<service::AwardInfo>();
        a->audienceInfo = std::make_shared<service::AudienceInfo>();
        a->audienceInfo->userId = user;
        a->audienceInfo->nickname = name;
        a->giftInfo = std::make_shared<service::GiftInfo>();
        a->giftInfo->catalogName = "幸运";
        a->giftInfo->giftName = "星";
        a->winType = 10;
        a->count = count;
        a->playFlash = flash;
        return a;
    };
    // Left edges of the award lines now on screen, taken from the presentation position, because a
    // view in motion is drawn somewhere other than its final place.
    auto lines = [&] {
        std::vector<double> xs;
        for (auto& v : screen->rightRoom->subviews())
            if (auto* l = dynamic_cast<room::MovingAwardView*>(v.get()))
                xs.push_back(l->presentationCenter().x - l->bounds().size.width / 2);
        return xs;
    };
    // The user's own award of 500 raises 1000 to 1,500 and writes a chat line. With flash 0 no
    // moving line may follow, and half a second of run loop gives a wrong one time to appear.
    screen->onReceiveAwardsMsg(award(1001, "me", 500, 0));
    EXPECT_EQ(screen->moneyLabel->text(), "1,500");
    EXPECT_NE(screen->chatWebView->evaluatedScripts().back().find("倍大奖，获得"),
              std::string::npos);
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_TRUE(lines().empty());

    auto first = award(7, "someone with a long name", 1, 1);
    const double w = RUXOVideoChatViewController::AwardLineWidth(*first);
    // Both awards arrive together, so any gap between the two lines comes from the queue and not
    // from the test.
    screen->onReceiveAwardsMsg(first);
    screen->onReceiveAwardsMsg(award(8, "b", 1, 1));
    // When a line started, from where it is now: it moves at 60 points a second.
    const double paneW = screen->rightRoom->bounds().size.width;
    // A line starts with its left edge at the pane's right side. In a pane 300 wide, a line whose
    // left edge is at 240 has moved 60 points and started one second ago. Working back like this
    // keeps the result independent of when the poll noticed the line.
    auto started = [&](ui::View* line) {
        double left = line->presentationCenter().x - line->bounds().size.width / 2;
        return plat::Now() - (paneW - left) / 60.0;
    };
    // Passing the first line as other skips it, so the same search finds the second while both are
    // on screen.
    auto awardLine = [&](ui::View* other) -> ui::View* {
        for (auto& v : screen->rightRoom->subviews())
            if (auto* l = dynamic_cast<room::MovingAwardView*>(v.get()); l && l != other) return l;
        return nullptr;
    };
    ASSERT_TRUE(Pump([&] { return awardLine(nullptr) != nullptr; }));
    ui::View* firstLine = awardLine(nullptr);
    const double start1 = started(firstLine);
    // The window ends before the first line has crossed, so waiting never
    // jumps past the second line's start.
    ASSERT_TRUE(Pump([&] { return awardLine(firstLine) != nullptr; }, w / 60 + 2.5));
    const double start2 = started(awardLine(firstLine));
    EXPECT_NEAR(start2 - start1, w / 60 + 2, 0.1);
}

// An award's moving line carries the winner's and the gift's names cut to a
// short line each, however long the server sends them.
TEST_F(RoomScreenTest, AnAwardLineCutsLongNames) {
    Enter();
    Stream();
    auto a = std::make_shared<service::AwardInfo>();
    a->audienceInfo = std::make_shared<service::AudienceInfo>();
    a->audienceInfo->userId = 7;
    // Each name is about a million bytes, far more than a line can draw, and the gift's name also
    // holds a line break.
    a->audienceInfo->nickname = std::string(1 << 20, 'n');
    a->giftInfo = std::make_shared<service::GiftInfo>();
    a->giftInfo->catalogName = std::string(1 << 20, 'c');
    a->giftInfo->giftName = "星\n" + std::string(1 << 20, 'g');
    a->winType = 10;
    a->count = 1;
    a->playFlash = 1;
    screen->onReceiveAwardsMsg(a);
    room::MovingAwardView* line = nullptr;
    // The assignment inside the condition leaves line pointing at the view that was found, for the
    // checks after the wait.
    ASSERT_TRUE(Pump([&] {
        for (auto& v : screen->rightRoom->subviews())
            if ((line = dynamic_cast<room::MovingAwardView*>(v.get()))) return true;
        return false;
    }));
    ASSERT_TRUE(line->awardInfo && line->awardInfo->audienceInfo && line->awardInfo->giftInfo);
    // The limit is 40 characters, and one character takes up to four bytes in UTF-8, hence 160
    // bytes at most.
    EXPECT_LE(line->awardInfo->audienceInfo->nickname->size(), 40u * 4);
    EXPECT_LE(line->awardInfo->giftInfo->catalogName->size(), 40u * 4);
    // A line break in the name would split a view meant to be a single moving line, so none may be
    // left.
    EXPECT_EQ(line->awardInfo->giftInfo->giftName->find('\n'), std::string::npos);
    EXPECT_LT(line->bounds().size.width, 8192);
    // The chat page's line is the award as sent; the original is left whole.
    EXPECT_EQ(a->audienceInfo->nickname->size(), size_t(1) << 20);
}

TEST_F(RoomScreenTest, ExclusiveGiftNotice) {
    Enter();
    // The frame carries a tag and nothing else, so the notice's text has to come from the room
    // itself.
    chat.Push(R"({"MsgTag":11})");
    ASSERT_TRUE(Pump([&] { return screen->noticeView != nullptr; }));
    EXPECT_EQ(screen->noticeView->noticeMode, 12);
    EXPECT_EQ(screen->noticeView->tag(), 7);
    auto* label = dynamic_cast<ui::Label*>(screen->noticeView->contentView.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "升级到最新版本才能送这个礼物哦~");
}

// A received line of thousands of emoticons: the page gets the first ones as
// pictures and the rest as their codes, in a fragment of bounded size.
TEST_F(RoomScreenTest, ALineOfThousandsOfEmoticonsIsBounded) {
    LogIn(1001, "tok");
    Enter();
    std::string codes;
    // Ten bytes a code, so 50000 bytes of content reach the room in one message.
    for (int i = 0; i < 5000; ++i) codes += "[x_01good]";
    chat.Push(nlohmann::json{
        {"MsgTag", 10010209},
        {"sUserId", 5},
        {"sNickname", "fan"},
        {"dUserId", -1},
        {"chatType", 0},
        {"contentType", 1},
        {"content", codes},
        {"fansListRank",
         0}}.dump());
    // Searches for a code that stayed text. Codes up to the limit have become pictures, so a match
    // also means that the limit was reached.
    auto line = [&] {
        for (const auto& s : Scripts(screen->chatWebView))
            if (s.find("[x_01good]") != std::string::npos) return s;
        return std::string();
    };
    ASSERT_TRUE(Pump([&] { return !line().empty(); }));
    const std::string s = line();
    size_t pictures = 0;
    // Counts the pictures by searching on from one place past the last match until none is left.
    for (size_t at = s.find("<img src='01good.gif'/>"); at != std::string::npos;
         at = s.find("<img src='01good.gif'/>", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, size_t(ChatWebViewManager::kMaxLineEmoticons));
    // No picture may come after the first plain code, so the pictures are the first emoticons and
    // not a scattered choice.
    EXPECT_EQ(s.find("<img", s.find("[x_01good]")), std::string::npos);
    // The call around the fragment, appendItem with its brackets, quotes and semicolon, takes 15
    // bytes, which the allowance of 20 covers.
    EXPECT_LE(s.size(), ChatWebViewManager::kMaxLineBytes + 20);  // the script's own words
    EXPECT_NE(s.find("…</div>\");"), std::string::npos);
}

// Where a line is cut and which pictures go back to their codes.
TEST_F(RoomScreenTest, LineBoundKeepsMarkupWhole) {
    const size_t max = ChatWebViewManager::kMaxLineBytes;
    const std::string start = "<div class='android_item_div'>", end = "</div>";
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    // Short lines pass unchanged, other pictures whatever their number.
    for (const std::string& line :
         {start + "hi" + end, start + repeat("<img src='01good.gif'/>", 32) + end,
          start + repeat("<img src='STAR.png' width='25' height='25'/>", 40) + end,
          start + repeat("<img src='http://x.example/a.gif'/>", 40) + end})
        EXPECT_EQ(ChatWebViewManager::BoundLine(line), line);
    // The 33rd emoticon on stays as its code.
    EXPECT_EQ(
        ChatWebViewManager::BoundLine(start + repeat("<img src='01good.gif'/>", 32) +
                                      "<img src='28nosebleed.gif'/>x<img src='02up.gif'/>" + end),
        start + repeat("<img src='01good.gif'/>", 32) + "[x_28nosebleed]x[x_02up]" + end);

    // Long lines: cut within the bound, never inside a tag, a character
    // reference or a character, and closed.
    struct Row {
        const char* what;
        std::string unit;
    } rows[] = {
        {"wide characters", "说"},
        {"references", "a&quot;"},
        {"tags", "<a href='javascript:' class='android_from person'>n</a>"},
        {"codes", "[x_01good]"},
    };
    for (const auto& row : rows) {
        // Padding of 0 to 7 bytes moves the cut to different places within the repeated unit. For
        // 说, three bytes long, this covers a cut after each of its bytes.
        for (size_t shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(std::string(row.what) + " " + std::to_string(shift));
            // Repeating the unit max times makes the line too long for every row, since no unit is
            // empty.
            const std::string line = start + std::string(shift, 'x') + repeat(row.unit, max) + end;
            const std::string bounded = ChatWebViewManager::BoundLine(line);
            EXPECT_LE(bounded.size(), max);
            // A lower limit as well, so that cutting far too much fails too. At most about one
            // unit may be lost, and the 16 leaves room for the 9 bytes of the ellipsis and the
            // closing tag.
            EXPECT_GT(bounded.size(), max - row.unit.size() - 16);
            // The ellipsis takes three bytes in UTF-8, which is the 3 in both this and the next
            // expression.
            ASSERT_EQ(bounded.substr(bounded.size() - 3 - end.size()), "…" + end);
            const std::string kept = bounded.substr(0, bounded.size() - 3 - end.size());
            // What is kept must be the unchanged beginning of the line, so nothing before the cut
            // has been rewritten or dropped.
            EXPECT_EQ(line.compare(0, kept.size(), kept), 0);
            // No tag, reference or character is left open at the cut.
            const size_t lt = kept.rfind('<'), amp = kept.rfind('&');
            // It is enough to look at the last opening sign: if a closing one follows it, the cut
            // is not inside a tag. The next check does the same for references with the ampersand
            // and semicolon.
            EXPECT_TRUE(lt == std::string::npos || kept.find('>', lt) != std::string::npos);
            EXPECT_TRUE(amp == std::string::npos || kept.find(';', amp) != std::string::npos);
            size_t lead = kept.size() - 1;
            while (lead > 0 && (static_cast<unsigned char>(kept[lead]) & 0xC0) == 0x80) --lead;
            const unsigned char c = kept[lead];
            // The lead byte tells how long its character is, and that must equal the bytes left
            // from there to the end. 说 begins with 0xE8, so three bytes are expected; two would
            // mean that the cut split it.
            const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            EXPECT_EQ(kept.size() - lead, len);
        }
    }
}

}  // namespace
