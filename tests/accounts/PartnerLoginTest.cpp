// Sina Weibo, QQ and WeChat accounts against fake partners on the fake
// service: login pages, token exchange, profiles, binding, membership,
// posts and shares.

#include "PartnerTestSupport.h"
#include "app/RUXOAppDelegate.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Transitions.h"

using namespace accountstest;
using testsupport::Answer;

// Takes the partner classes through login, binding and sharing against a fake service. A login
// page opens in a parent view, a simulated redirect ends it, and the outcome of the token, profile
// and binding requests reaches the listener. SetPathAnswer cans the answers of partner paths and
// SetEntranceAnswer those of the application's own service; both come before the action that needs
// them, and runUntil waits for results that depend on a request. Sessions are kept in the shared
// credential store, so a new object can pick up what another one saved.
TEST_F(PartnerLoginTest, SinaWeiboLoginExchangesTheCodeReadsTheProfileAndKeepsTheSession) {
    auto sina = prepareSina();
    ASSERT_TRUE(sina);
    sina->authorizeWithParentView(parent.get());
    auto page = std::dynamic_pointer_cast<SinaWeiboAuthorizeView>(pageIn(parent.get()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->frame(), (ui::Rect{0, 0, 540, 620}));
    ASSERT_TRUE(runUntil([&] { return !page->webView->currentURL().empty(); }));
    EXPECT_EQ(page->webView->currentURL(),
              service.BaseUrl() + "/weibo/2/oauth2/authorize?client_id=1234&display=mobile&" +
                  "redirect_uri=" + plat::FormEncode(service.BaseUrl() + "/weibo-back") +
                  "&response_type=code");
    // Pages of the partner load; the redirect with a code ends the page.
    EXPECT_TRUE(page->webView->simulateNavigation(service.BaseUrl() + "/weibo/2/oauth2/next"));
    EXPECT_FALSE(page->webView->simulateNavigation(service.BaseUrl() + "/weibo-back?code=c9"));
    ASSERT_TRUE(runUntil([&] { return !listener.profiles.empty(); }));
    EXPECT_EQ(listener.authorized, 1);
    EXPECT_EQ(pageIn(parent.get()), nullptr);
    auto exchange = service.RequestsTo("/weibo/oauth2/access_token");
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_EQ(exchange[0].form["code"], "c9");
    EXPECT_EQ(exchange[0].form["client_secret"], "0123456789abcdef0123456789abcdef");
    auto show = service.RequestsTo("/weibo/2/users/show.json");
    ASSERT_EQ(show.size(), 1u);
    EXPECT_EQ(show[0].query["uid"], "55");
    EXPECT_EQ(show[0].query["access_token"], "tok-1");
    EXPECT_EQ(
        *listener.profiles[0],
        (nlohmann::json{
            {"uuid", "55"}, {"name", "微博用户"}, {"photo", "http://p/1.png"}, {"gender", 0}}));
    EXPECT_TRUE(sina->isAuthValid());
    EXPECT_EQ(sina->getNickName(), "微博用户");
    // The session is a secret: in the credential store, not in preferences.
    EXPECT_FALSE(defaults().objectForKey(SinaWeiboAuth::kStoreKey).has_value());
    auto stored = plat::CredentialStore::Shared().secretForKey(SinaWeiboAuth::kStoreKey);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find("tok-1"), std::string::npos);
    // A new object restores it and reports a login at once.
    SinaWeiboAuth again;
    EXPECT_TRUE(again.isAuthValid());
    again.delegate = &listener;
    again.authorize();
    EXPECT_EQ(listener.authorized, 2);
    // Logging out forgets it.
    sina->unAuthorize();
    EXPECT_EQ(listener.unauthorized, 1);
    EXPECT_FALSE(plat::CredentialStore::Shared().secretForKey(SinaWeiboAuth::kStoreKey));
}

// Runs one object through several failures in a row, so the listener's vectors keep growing and
// the expected sizes count up: 1, 2, 3. A failed login arrives as a profile without a value.
TEST_F(PartnerLoginTest, SinaWeiboFailuresReachTheDelegate) {
    auto sina = prepareSina();
    // The partner's error redirect; an error wins over a code.
    sina->authorizeWithParentView(parent.get());
    auto page = std::dynamic_pointer_cast<SinaWeiboAuthorizeView>(pageIn(parent.get()));
    ASSERT_TRUE(page);
    // The address carries both an error and a code. Because the error wins, no exchange is started
    // and the listener is told during this call, which is why nothing waits here.
    EXPECT_FALSE(page->webView->simulateNavigation(
        service.BaseUrl() + "/weibo-back?error=denied&error_code=21330&code=9"));
    ASSERT_EQ(listener.profiles.size(), 1u);
    EXPECT_FALSE(listener.profiles[0]);
    // The listener also gets a bind result. A text in it is the reason for a failure; no value
    // stands for success.
    EXPECT_EQ(listener.binds, (std::vector<std::optional<std::string>>{"绑定失败"}));
    // The close button is a cancel.
    login(*sina)->cancel();
    EXPECT_EQ(listener.cancelled, 1);
    // A refused exchange.
    service.SetPathAnswer("/weibo/oauth2/access_token", {400, R"({"error":"invalid_grant"})"});
    login(*sina)->webView->simulateNavigation(service.BaseUrl() + "/weibo-back?code=x");
    ASSERT_TRUE(runUntil([&] { return listener.profiles.size() == 2; }));
    EXPECT_FALSE(listener.profiles[1]);
    EXPECT_FALSE(sina->isAuthorized());
    // A token answer nested past the JSON reader's bound is a refused
    // exchange, not a crash.
    service.SetPathAnswer("/weibo/oauth2/access_token",
                          {200, R"({"uid":55,"access_token":)" + std::string(100000, '[') +
                                    std::string(100000, ']') + "}"});
    login(*sina)->webView->simulateNavigation(service.BaseUrl() + "/weibo-back?code=y");
    ASSERT_TRUE(runUntil([&] { return listener.profiles.size() == 3; }));
    EXPECT_FALSE(listener.profiles[2]);
    EXPECT_FALSE(sina->isAuthorized());
    // A stored session missing one entry is ignored.
    plat::CredentialStore::Shared().setSecretForKey(
        R"({"AccessTokenKey":"t","ExpirationDateKey":4e9,"UserIDKey":"u"})",
        SinaWeiboAuth::kStoreKey);
    EXPECT_FALSE(SinaWeiboAuth().isAuthorized());
}

TEST_F(PartnerLoginTest, SinaWeiboBindingAndPosts) {
    // Set before the login, which then goes on to bind the account through entrance 10001015.
    listener.bindAnswered = true;
    service.SetEntranceAnswer("10001015", {200, R"({"TagCode":0})"});
    auto sina = prepareSina();
    sina->authorizeWithParentView(parent.get());
    pageIn(parent.get())->webView->simulateNavigation(service.BaseUrl() + "/weibo-back?code=c");
    // Waits for the automatic post as well as for the bind answer. Otherwise that post could still
    // arrive after ClearRequests below and spoil the counts.
    ASSERT_TRUE(runUntil([&] { return !listener.binds.empty() && !listener.sent.empty(); }));
    EXPECT_EQ(listener.binds[0], std::nullopt);
    auto bind = service.EntranceRequests("10001015");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_EQ((*bind[0].parameter)["uuid"], "55");
    EXPECT_EQ((*bind[0].parameter)["nickname"], "微博用户");
    // A bound account posts the application's share text.
    EXPECT_EQ(service.RequestsTo("/weibo/2/statuses/upload.json").size() +
                  service.RequestsTo("/weibo/2/statuses/update.json").size(),
              1u);

    service.ClearRequests();
    // The marker #Cantavo# is turned into a mention with a space on both sides, so the status sent
    // reads "看 @Cantavo 直播".
    sina->sendMessageText("看#Cantavo#直播", std::nullopt);
    sina->sendMessageText("图", kPng);
    // One result from the automatic post and two from the calls above make 3.
    ASSERT_TRUE(runUntil([&] { return listener.sent.size() == 3; }));
    // The picture decides the path: text alone goes to update.json, text with a picture to
    // upload.json, where the picture travels as the file "pic".
    auto update = service.RequestsTo("/weibo/2/statuses/update.json");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].form["status"], "看 @Cantavo 直播");
    auto upload = service.RequestsTo("/weibo/2/statuses/upload.json");
    ASSERT_EQ(upload.size(), 1u);
    ASSERT_EQ(upload[0].files.size(), 1u);
    EXPECT_EQ(upload[0].files[0].name, "pic");
    EXPECT_EQ(upload[0].files[0].content, kPng);
    // A token the partner no longer takes: the session is forgotten.
    service.SetPathAnswer("/weibo/2/statuses/update.json", {400, R"({"error_code":21332})"});
    sina->sendMessageText("x", std::nullopt);
    // This one refused post is reported to the listener twice, so 3 earlier results become 5.
    ASSERT_TRUE(runUntil([&] { return listener.sent.size() == 5; }));
    EXPECT_EQ(listener.sent, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_FALSE(plat::CredentialStore::Shared().secretForKey(SinaWeiboAuth::kStoreKey));
}

TEST_F(PartnerLoginTest, QQLoginProfileAndMembership) {
    listener.bindAnswered = true;
    // This code counts as a successful bind: the listener gets no failure text, and the membership
    // is read next.
    service.SetEntranceAnswer("10001014", {200, R"({"TagCode":1140103})"});
    // Three end dates, one of them a string. The largest, 1900000000, is the one stored as
    // qqVipExpireTime and reported to entrance 10001027.
    service.SetPathAnswer("/qq/user/get_vip_info",
                          {200, R"({"ret":0,"qq_vip_end":"0","qq_year_vip_end":1900000000,
                                    "qq_haohua_end":1800000000})"});
    // A user has to be logged in here, because the membership report carries the userId 42.
    logIn(42);
    auto qq = prepareQQ();
    ASSERT_TRUE(qq);
    qq->authorizeWithParentView(parent.get());
    auto page = std::dynamic_pointer_cast<TencentLoginView>(pageIn(parent.get()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(runUntil([&] { return !page->webView->currentURL().empty(); }));
    EXPECT_NE(page->webView->currentURL().find(
                  "scope=get_user_info%2Cupload_pic%2Cadd_share%2Cadd_t%2Cadd_pic_t"),
              std::string::npos);
    // QQ returns the token, its lifetime and the openid in the part after the #, so unlike Sina
    // Weibo there is no code to exchange first.
    EXPECT_FALSE(page->webView->simulateNavigation(
        service.BaseUrl() + "/qq-back#access_token=qt&expires_in=7776000&openid=OPEN"));
    ASSERT_TRUE(runUntil([&] { return !listener.profiles.empty() && !listener.vip.empty(); }));
    EXPECT_EQ(
        *listener.profiles[0],
        (nlohmann::json{
            {"uuid", "OPEN"}, {"name", "QQ用户"}, {"photo", "http://q/2.png"}, {"gender", 1}}));
    // Already bound to this user counts as bound, and the membership is read.
    EXPECT_EQ(listener.binds, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(listener.vip, std::vector<bool>{true});
    EXPECT_EQ(mgr().userDetailInfo()->qqVipExpireTime, 1900000000);
    // The report leaves after the listener has heard of the membership, so it needs a wait of its
    // own.
    ASSERT_TRUE(runUntil([&] { return !service.EntranceRequests("10001027").empty(); }));
    auto report = service.EntranceRequests("10001027")[0].parameter;
    EXPECT_EQ((*report)["userId"], 42);
    EXPECT_EQ((*report)["expireTime"], 1900000000);
    EXPECT_TRUE(qq->isAuthValid());
    EXPECT_TRUE(plat::CredentialStore::Shared().secretForKey(TencentAuth::kStoreKey));

    // No end date: nothing stored or sent.
    service.SetPathAnswer("/qq/user/get_vip_info", {200, R"({"ret":0})"});
    qq->updateQQVipInfo();
    ASSERT_TRUE(runUntil([&] { return listener.vip.size() == 2; }));
    EXPECT_FALSE(listener.vip[1]);
    // Still the one report from the first reading; an answer without an end date must not add
    // another.
    EXPECT_EQ(service.EntranceRequests("10001027").size(), 1u);

    // Taken by another user: the session is logged out.
    service.SetEntranceAnswer("10001014", {200, R"({"TagCode":1140102})"});
    // The first session is dropped so that the next login goes through a page again, this time as
    // O2.
    qq->unAuthorize();
    qq->authorizeWithParentView(parent.get());
    pageIn(parent.get())
        ->webView->simulateNavigation(service.BaseUrl() +
                                      "/qq-back#access_token=q2&expires_in=100&openid=O2");
    ASSERT_TRUE(runUntil([&] { return listener.binds.size() == 2; }));
    EXPECT_EQ(listener.binds[1], "该QQ账号已被其他用户绑定");
    EXPECT_FALSE(qq->isAuthorized());
}

TEST_F(PartnerLoginTest, QQRefusalsAndShares) {
    auto qq = prepareQQ();
    // A redirect without a token fails; an unreadable profile logs out.
    qq->authorizeWithParentView(parent.get());
    // There is no access_token in this address, so the login fails during the call and the
    // listener can be checked without waiting.
    pageIn(parent.get())->webView->simulateNavigation(service.BaseUrl() + "/qq-back#error=1");
    ASSERT_EQ(listener.profiles.size(), 1u);
    EXPECT_FALSE(listener.profiles[0]);
    // The redirect brings a good token this time, but a ret other than 0 for the profile ends the
    // login and the new session with it.
    service.SetPathAnswer("/qq/user/get_user_info", {200, R"({"ret":100013})"});
    login(*qq)->webView->simulateNavigation(service.BaseUrl() +
                                            "/qq-back#access_token=qt&expires_in=600&openid=OPEN");
    ASSERT_TRUE(runUntil([&] { return listener.profiles.size() == 2; }));
    EXPECT_FALSE(listener.profiles[1]);
    EXPECT_FALSE(qq->isAuthorized());

    // Shares need a session.
    qq->tencentOAuth->accessToken = "qt";
    qq->tencentOAuth->openId = "OPEN";
    qq->tencentOAuth->expirationDate = 4e9;
    // A zone share with a picture takes two requests: the picture is uploaded first, and the
    // small_url from that answer goes into the share as "images".
    service.SetPathAnswer("/qq/photo/upload_pic", {200, R"({"ret":0,"small_url":"http://s/1"})"});
    service.SetPathAnswer("/qq/share/add_share", {200, R"({"ret":0})"});
    service.SetPathAnswer("/qq/t/add_t", {200, R"({"ret":3})"});
    qq->sendQQZoneMessageText("好看", "http://room/1", kPng);
    qq->sendQQZoneMessageText("无图", "http://room/2", std::nullopt);
    qq->sendTencentWeiboMessageText("来#Cantavo#", std::nullopt);
    // Three posts run at the same time and may finish in any order. That is why the shares are
    // looked up by their url and the results are counted rather than compared as a list.
    ASSERT_TRUE(runUntil([&] { return listener.sent.size() == 3; }));
    auto shares = service.RequestsTo("/qq/share/add_share");
    ASSERT_EQ(shares.size(), 2u);
    std::map<std::string, std::map<std::string, std::string>> byUrl;
    for (auto& s : shares) byUrl[s.form["url"]] = s.form;
    EXPECT_EQ(byUrl["http://room/1"]["images"], "http://s/1");
    EXPECT_EQ(byUrl["http://room/1"]["summary"], "好看");
    EXPECT_EQ(byUrl["http://room/1"]["title"], "Cantavo主播推荐");
    // Without a picture the field is left out altogether, not sent empty.
    EXPECT_EQ(byUrl["http://room/2"].count("images"), 0u);
    EXPECT_EQ(byUrl["http://room/2"]["fromurl"], "http://www.example");
    // The same marker as in the Sina Weibo posts, but here it becomes @cantavo_tw with no spaces
    // around it.
    EXPECT_EQ(service.RequestsTo("/qq/t/add_t")[0].form["content"], "来@cantavo_tw");
    // Both shares succeed, while the microblog post fails because add_t answers with ret 3.
    EXPECT_EQ(std::count(listener.sent.begin(), listener.sent.end(), true), 2);
}

TEST_F(PartnerLoginTest, BindQuestionOfAnInvalidSession) {
    auto qq = prepareQQ();
    // The call returns false at once and puts up a question; what the user chooses reaches the
    // partner later.
    EXPECT_FALSE(qq->checkAuthStatus());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title, "您的QQ账号未绑定（或授权不可用），是否绑定？");
    // Answered once it has popped in: its partner hears of it once it has
    // faded out, and once only.
    ASSERT_TRUE(runUntil([] { return ui::RunningTransitionCount() == 0; }));
    // Button 0 declines and counts as a cancelled login; button 1, used further down, accepts.
    alerts[0]->pressButtonAtIndex(0);
    EXPECT_EQ(listener.cancelled, 0) << "not while the question fades out";
    ASSERT_TRUE(runUntil([] { return !ui::AlertView::anyOnScreen(); }));
    EXPECT_EQ(listener.cancelled, 1);
    // An expired session is named so; "绑定" starts the login.
    auto sina = prepareSina();
    // Token and user are there but the date 1000 is long past, so the question speaks of an
    // expired session and not of an unusable one as above.
    sina->sinaweibo->accessToken = "t";
    sina->sinaweibo->userID = "u";
    sina->sinaweibo->expirationDate = 1000;
    EXPECT_FALSE(sina->checkAuthStatus());
    alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title, "您的新浪微博账号未绑定（或授权已过期），是否绑定？");
    ASSERT_TRUE(runUntil([] { return ui::RunningTransitionCount() == 0; }));
    alerts[0]->pressButtonAtIndex(1);
    EXPECT_EQ(pageIn(window.get()), nullptr) << "not while the question fades out";
    ASSERT_TRUE(runUntil([&] { return !ui::AlertView::anyOnScreen(); }));
    // No parent view was given, so the page is looked for in the window and not in parent.
    auto page = std::dynamic_pointer_cast<SinaWeiboAuthorizeView>(pageIn(window.get()));
    ASSERT_TRUE(page);
    // Without a parent the page bounces in, then takes the application's
    // frame, below the status bar.
    EXPECT_FALSE(page->transform().IsIdentity());
    // The frame is read after the animation has ended, when the transform is the identity again.
    ASSERT_TRUE(runUntil([&] { return ui::View::runningAnimationCount() == 0; }));
    EXPECT_TRUE(page->transform().IsIdentity());
    // The page starts 20 points down and is 748 high, which ends it at 768. The close button is 27
    // points wide and sits flush with the right edge, at x = 997.
    EXPECT_EQ(page->frame(), (ui::Rect{0, 20, 1024, 748}));
    EXPECT_EQ(page->closeButton->frame(), (ui::Rect{1024 - 27, 0, 27, 27}));
    // With the keyboard up the page stays still; once it is down it scrolls.
    ui::ScrollView* scroll = page->webView->scrollView();
    // Makes the content larger than the page; without that there would be nothing to scroll in
    // either direction.
    scroll->setContentSize({2000, 2000});
    plat::NotificationCenter::Default().Post(ui::kKeyboardWillShowNotification);
    // With the keyboard up the offset is put back to the origin and the content width is cut from
    // 2000 to the width of the web view. After the keyboard has gone the same offset is kept.
    scroll->setContentOffset({0, 120});
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 0}));
    EXPECT_EQ(scroll->contentSize().width, page->webView->frame().size.width);
    plat::NotificationCenter::Default().Post(ui::kKeyboardWillHideNotification);
    scroll->setContentOffset({0, 120});
    EXPECT_EQ(scroll->contentOffset(), (ui::Point{0, 120}));
}

TEST_F(PartnerLoginTest, WeChatShares) {
    // The picture is twice as wide as it is high, so the checks below show that the thumbnail
    // comes out as a 120 by 120 square for any such shape, not scaled in proportion.
    auto image = Solid(300, 150);
    // The last argument is the scene. Scene 1 uses the text as title and description alike; scene
    // 0, further down, has the title "Cantavo".
    auto timeline = RUXOWXAPI::makeRequest("看直播", "http://room/7", image, 1);
    EXPECT_EQ(timeline.message.title, "看直播");
    EXPECT_EQ(timeline.message.description, "看直播");
    EXPECT_EQ(timeline.message.webpageUrl, "http://room/7");
    ASSERT_TRUE(timeline.message.thumbData);
    // The thumbnail is held as encoded image bytes, so it has to be decoded before its size can be
    // read.
    auto thumb =
        gfx::Image::FromMemory(reinterpret_cast<const uint8_t*>(timeline.message.thumbData->data()),
                               timeline.message.thumbData->size());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->PointSize().width, 120);
    EXPECT_EQ(thumb->PointSize().height, 120);
    auto chat = RUXOWXAPI::makeRequest("看直播", "http://room/7", nullptr, 0);
    EXPECT_EQ(chat.message.title, "Cantavo");
    EXPECT_FALSE(chat.message.thumbData);

    // Handed to WeChat (the fake host), whose answer returns through the
    // application's URL entry to the delegate.
    struct WXListener : RUXOWXAPIDelegate {
        std::vector<int> codes;
        void didWXSendMessageCompleted(const partners::BaseResp& r) override {
            codes.push_back(r.errCode);
        }
    } wxListener;
    auto wx = std::dynamic_pointer_cast<RUXOWXAPI>(mgr().prepareWeiXin(&wxListener));
    ASSERT_TRUE(wx);
    std::vector<std::string> returned;
    // Plays the part of the system opening the application with an address: it notes the address
    // and passes it on through LaunchServices, the way a real return comes in.
    partners::WXApi::setReturnHandler([&](const std::string& url) {
        returned.push_back(url);
        LaunchServices::shared().weiXinHandleOpenURL(url);
    });
    // The errcode -2 makes the whole round: from this answer into the return address, through the
    // application's URL entry and on to the delegate as errCode.
    service.SetPathAnswer("/wechat/sendmsg", {200, R"({"errcode":-2})"});
    wx->sendMessageToWXWithText("看直播", "http://room/7", image, 0);
    ASSERT_TRUE(runUntil([&] { return !wxListener.codes.empty(); }));
    EXPECT_EQ(wxListener.codes, std::vector<int>{-2});
    // The scheme is "wx" followed by the application id wxabc, hence the doubled wx.
    EXPECT_EQ(returned, std::vector<std::string>{"wxwxabc://platformId=wechat?errcode=-2"});
    auto sent = service.RequestsTo("/wechat/sendmsg");
    ASSERT_EQ(sent.size(), 1u);
    auto body = nlohmann::json::parse(sent[0].body);
    EXPECT_EQ(body["title"], "Cantavo");
    EXPECT_EQ(body["scene"], 0);
    // No delegate: the response is dropped; foreign addresses are not WeChat's.
    wx->setDelegate(nullptr);
    // The address is still recognised as WeChat's, so the call returns true although nobody is
    // there to hear of it. The count below shows that the code 0 was dropped.
    EXPECT_TRUE(wx->handleOpenURL("wxwxabc://platformId=wechat?errcode=0"));
    EXPECT_FALSE(wx->handleOpenURL("sinaweibohdsso1234://x"));
    EXPECT_EQ(wxListener.codes.size(), 1u);
}

// Any web page can send a WeChat return address: its code is read within
// the int range, and one without digits is no return.
TEST_F(PartnerLoginTest, WeChatReturnCodesFromOutside) {
    // Notes the codes that get through, so an address that is not taken can be told from one that
    // brings the code 0.
    struct Listener : partners::WXApiDelegate {
        std::vector<int> codes;
        void onResp(const partners::BaseResp& r) override { codes.push_back(r.errCode); }
    };
    // The id fixes which scheme is accepted: wxwxabc is taken, wxother is not.
    ASSERT_TRUE(partners::WXApi::registerApp("wxabc"));
    // Reading stops at the first character that is not a digit, so "+5x" gives 5, while "x0" has
    // no number at the start and is refused. Values outside the int range go to the nearest limit:
    // 4294967296 is 2 to the power of 32 and would become 0, a success, if its upper bits were
    // just cut off. The lower limit is written as -2147483647 - 1 because 2147483648 does not fit
    // an int.
    struct Case {
        const char* url;
        std::optional<int> code;  // nothing: not taken
    } cases[] = {
        {"wxwxabc://platformId=wechat?errcode=0", 0},
        {"wxwxabc://platformId=wechat?errcode=-2", -2},
        {"wxwxabc://platformId=wechat?errcode=+5x", 5},
        {"wxwxabc://platformId=wechat?errcode=4294967296", 2147483647},
        {"wxwxabc://platformId=wechat?errcode=99999999999999999999999", 2147483647},
        {"wxwxabc://platformId=wechat?errcode=-2147483648", -2147483647 - 1},
        {"wxwxabc://platformId=wechat?errcode=-99999999999999999999999", -2147483647 - 1},
        {"wxwxabc://platformId=wechat?errcode=", std::nullopt},
        {"wxwxabc://platformId=wechat?errcode=x0", std::nullopt},
        {"wxwxabc://platformId=wechat", std::nullopt},
        {"wxother://platformId=wechat?errcode=0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new listener for each address keeps the codes of one case out of the next.
        Listener listener;
        EXPECT_EQ(partners::WXApi::handleOpenURL(c.url, &listener), c.code.has_value());
        // An address that is not taken must also leave the listener without a call, not just
        // return false.
        EXPECT_EQ(listener.codes, c.code ? std::vector<int>{*c.code} : std::vector<int>{});
    }
}
