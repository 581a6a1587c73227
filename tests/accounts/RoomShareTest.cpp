// Sharing a room: the panel's targets, the share dialog and the QQ membership
// page, with the real partner accounts against fake partners.

#include "PartnerTestSupport.h"
#include "accounts/QQVIPViewController.h"
#include "accounts/RUXOShareViewController.h"
#include "accounts/RoomShareTargets.h"
#include "accounts/ShareTexts.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/partners/MessageComposer.h"
#include "service/SessionKeys.h"
#include "tests/room/ShownText.h"

using namespace accountstest;

namespace {

// Adds the room's share settings and a messaging host to the partner fixture, and counts in
// panelClosed how often the targets ask for the share panel to close.
class RoomShareTest : public PartnerLoginTest {
  protected:
    void SetUp() override {
        PartnerLoginTest::SetUp();
        // The placeholder takes the nickname here and the room id in the address below. Nickname
        // 小美 and room 7 thus give the exact texts that the tests compare.
        plat::Bundle::Main().SetInfoValue("RoomShareString", "来看%@的直播");
        plat::Bundle::Main().SetInfoValue("RoomShareUrl", "http://show.example/r/%d");
        plat::Config::Set(partners::MessageComposeViewController::kHostSetting,
                          service.BaseUrl() + "/sms");
        configured.push_back(partners::MessageComposeViewController::kHostSetting);
        // Binding a partner account succeeds unless a test sets another answer.
        service.SetEntranceAnswer("10001014", {200, R"({"TagCode":0})"});
        logIn(42);
        targets = std::make_unique<RoomShareTargets>(root.get(), [this] { ++panelClosed; });
        // A static member that outlives each test, so it is reset to keep a target chosen by one
        // test out of the next.
        RoomShareTargets::lastTag = -1;
    }
    void TearDown() override {
        // The targets hold the root pointer and a callback into this fixture, so they go before
        // the base class takes its part down.
        targets.reset();
        ui::ActionSheet::dismissAllForTesting();
        PartnerLoginTest::TearDown();
    }
    void share(int tag) { targets->onShareToTarget(tag, 7, "小美", shot); }
    // Gives null when nothing is presented or another screen is on top, which lets a test poll it
    // until the share dialog appears.
    RUXOShareViewController* dialog() const {
        auto* nav = dynamic_cast<ui::NavigationController*>(root->presentedViewController());
        return nav ? dynamic_cast<RUXOShareViewController*>(nav->topViewController()) : nullptr;
    }
    // Gives both partners a valid session, as a bound account has.
    void bindBoth() {
        auto sina = prepareSina();
        sina->sinaweibo->accessToken = "st";
        sina->sinaweibo->userID = "55";
        // An expiry far in the future, so the session counts as valid and no binding question
        // comes up.
        sina->sinaweibo->expirationDate = 4e9;
        auto qq = prepareQQ();
        qq->tencentOAuth->accessToken = "qt";
        qq->tencentOAuth->openId = "OPEN";
        qq->tencentOAuth->expirationDate = 4e9;
    }
    std::unique_ptr<RoomShareTargets> targets;
    gfx::ImagePtr shot = Solid(800, 600);
    int panelClosed = 0;
};

// A posted field: a form field, a multipart part, or (beside a picture) a
// query field.
std::string Part(const testsupport::RecordedRequest& r, const std::string& name) {
    // The places are tried in the order form, query, multipart part, and the first match wins. A
    // field that is found nowhere gives an empty string.
    if (auto it = r.form.find(name); it != r.form.end()) return it->second;
    if (auto it = r.query.find(name); it != r.query.end()) return it->second;
    for (auto& f : r.files)
        if (f.name == name) return f.content;
    return {};
}

TEST(ShareTextsTest, FormatsFillInOrderAndNeverReadPastTheirArguments) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {"来看%@的直播", {"小美"}, "来看小美的直播"},
        {"http://h/r/%d", {"7"}, "http://h/r/7"},
        {"%@（地址%@）", {"a%d", "b"}, "a%d（地址b）"},  // an argument is not read again
        {"100%% %@ %@ %d", {"x"}, "100% x  "},           // missing arguments are left out
        {"%s %", {}, "%s %"},
    };
    // The format is printed with a failure, as the loop gives no other sign of which case broke.
    for (auto& c : cases) EXPECT_EQ(share_texts::Fill(c.format, c.args), c.expected) << c.format;
}

TEST_F(RoomShareTest, TargetsWithoutPartnersAndTheTextMessage) {
    // Beyond the targets: the panel just closes.
    share(5);
    // Tag 5 lies past the last real target, 4. It closes the panel all the same, and the tag is
    // remembered.
    EXPECT_EQ(panelClosed, 1);
    EXPECT_EQ(RoomShareTargets::lastTag, 5);
    // No WeChat application: a toast, the panel stays.
    plat::Config::Set(partner_settings::kWeChatAppId, "");  // no program registered
    share(2);
    EXPECT_EQ(waitForToast(root->view()), "您还没有安装微信，请先安装。");
    // Still 1 from the first share: a target that cannot be used must leave the panel open so that
    // the user can pick another.
    EXPECT_EQ(panelClosed, 1);
    clearToasts(root->view());
    // No messaging host: no texts.
    plat::Config::Clear(partners::MessageComposeViewController::kHostSetting);
    share(4);
    EXPECT_EQ(waitForToast(root->view()), "您的设备不支持短信功能");
    EXPECT_EQ(panelClosed, 1);
    clearToasts(root->view());

    // The composer carries the nickname and the room id; each result is told.
    plat::Config::Set(partners::MessageComposeViewController::kHostSetting,
                      service.BaseUrl() + "/sms");
    struct Case {
        int status;  // the messaging host's answer; 0 the user cancels
        const char* toast;
    } cases[] = {{200, "短信发送成功"}, {500, "短信发送失败"}, {0, ""}};
    for (auto& c : cases) {
        share(4);
        // A copy of the pointer, because the targets let go of the composer when it is done, while
        // the test still uses it.
        auto composer = targets->composer;
        ASSERT_TRUE(composer);
        EXPECT_EQ(root->presentedViewController(), composer.get());
        // The filled share text, followed by the filled address in brackets.
        EXPECT_EQ(composer->bodyView->text(), "来看小美的直播（地址http://show.example/r/7）");
        service.ClearRequests();
        // For a cancelled message the status falls back to 200, so an unwanted request would be
        // answered normally and be caught by the check for no requests.
        service.SetPathAnswer("/sms/send", {c.status ? c.status : 200, "{}"});
        // The comma and the space after it separate two recipients; the request must carry them as
        // two clean entries of an array.
        composer->recipientsField->setText("13800000000, 13900000000");
        tap(c.status ? composer->sendButton.get() : composer->cancelButton.get());
        if (c.status) {
            EXPECT_EQ(waitForToast(root->view()), c.toast);
            auto sent = service.RequestsTo("/sms/send");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(nlohmann::json::parse(sent[0].body),
                      (nlohmann::json{{"recipients", {"13800000000", "13900000000"}},
                                      {"body", "来看小美的直播（地址http://show.example/r/7）"}}));
        } else {
            // Cancelling is neither success nor failure, so it shows no toast and sends nothing.
            EXPECT_TRUE(Toasts(root->view()).empty());
            EXPECT_TRUE(service.RequestsTo("/sms/send").empty());
        }
        // The composer has to finish leaving before root is checked, and before the next round
        // presents another one.
        EXPECT_TRUE(settleTransitions());
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(targets->composer);
        clearToasts(root->view());
    }
    // One from the unknown target and one for each of the three composers, the cancelled one
    // included.
    EXPECT_EQ(panelClosed, 4);
}

TEST_F(RoomShareTest, WeChatChoicesAndResponses) {
    // Plays the part of the system: the address with which WeChat returns is handed to the launch
    // services, and the result toast depends on that.
    partners::WXApi::setReturnHandler(
        [](const std::string& url) { LaunchServices::shared().weiXinHandleOpenURL(url); });
    struct Case {
        int button;  // 0 friend, 1 moments, 2 cancel
        int errcode;
        const char* toast;
    } cases[] = {{0, 0, "分享成功"}, {1, -2, "分享失败"}, {2, 0, nullptr}};
    // A running count of closings, raised only for the two real choices.
    int closed = panelClosed;
    for (auto& c : cases) {
        service.ClearRequests();
        service.SetPathAnswer("/wechat/sendmsg",
                              {200, nlohmann::json{{"errcode", c.errcode}}.dump()});
        share(2);
        ASSERT_TRUE(targets->wxSheet);
        EXPECT_EQ(targets->wxSheet->buttonTitleAtIndex(0), "分享给微信好友");
        EXPECT_EQ(targets->wxSheet->buttonTitleAtIndex(1), "分享到微信朋友圈");
        EXPECT_EQ(targets->wxSheet->cancelButtonIndex, 2);
        targets->wxSheet->pressButtonAtIndex(c.button);
        if (!c.toast) {
            EXPECT_EQ(panelClosed, closed);  // cancel leaves the panel open
            EXPECT_TRUE(service.RequestsTo("/wechat/sendmsg").empty());
            continue;
        }
        // Expected right after the press, before the result toast is waited for: picking a scene
        // closes the panel whatever the outcome, so the failed share closes it too.
        EXPECT_EQ(panelClosed, ++closed);
        EXPECT_EQ(waitForToast(root->view()), c.toast);
        auto sent = service.RequestsTo("/wechat/sendmsg");
        ASSERT_EQ(sent.size(), 1u);
        auto body = nlohmann::json::parse(sent[0].body);
        // The scene sent equals the button index, 0 for a friend and 1 for moments.
        EXPECT_EQ(body["scene"], c.button);
        // The description is the share text alone, as the address travels in a field of its own.
        EXPECT_EQ(body["description"], "来看小美的直播");
        EXPECT_EQ(body["webpageUrl"], "http://show.example/r/7");
        EXPECT_TRUE(body.contains("thumbData"));
        clearToasts(root->view());
    }
}

TEST_F(RoomShareTest, AnUnboundQZoneIsBoundFirstThenTheDialogOpensWithItChosen) {
    share(0);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title, "您的QQ账号未绑定（或授权不可用），是否绑定？");
    // The question by itself must not close the panel; that happens once the binding has
    // succeeded.
    EXPECT_EQ(panelClosed, 0);
    alerts[0]->pressButtonAtIndex(1);
    std::shared_ptr<WebAuthorizeView> page;
    // The condition stores the page it finds, so the pointer is ready for use once the wait ends.
    ASSERT_TRUE(runUntil([&] { return (page = pageIn(window.get())) != nullptr; }));
    // Stands for the partner's redirect after a login. The token, its lifetime (7776000 seconds,
    // 90 days) and the open id come in the fragment.
    page->webView->simulateNavigation(service.BaseUrl() +
                                      "/qq-back#access_token=qt&expires_in=7776000&openid=OPEN");
    ASSERT_TRUE(runUntil([&] { return dialog() != nullptr; }));
    auto bind = service.EntranceRequests("10001014");
    ASSERT_EQ(bind.size(), 1u);
    // The open id from the redirect is what gets bound to the account.
    EXPECT_EQ((*bind[0].parameter)["uuid"], "OPEN");
    EXPECT_EQ(panelClosed, 1);
    EXPECT_FALSE(root->loadingView);
    auto* d = dialog();
    // Target 0 asked for the binding, so only its button is chosen when the dialog opens.
    EXPECT_TRUE(d->_qZoneButton->isSelected());
    EXPECT_FALSE(d->_sinaWeiboButton->isSelected());
    EXPECT_EQ(d->nickName, "小美");
    EXPECT_EQ(d->screenShotImage, shot);
    writePicture(window.get(), "room-share-dialog");
    // The picture is the dialog come in: its chosen target and the room's picture.
    EXPECT_TRUE(roomtest::ShowsView(window.get(), d->_qZoneButton.get()));
    EXPECT_TRUE(roomtest::ShowsView(window.get(), d->_thumbImageView.get()));

    // A binding the service refuses: the toast, and the panel stays.
    root->dismissViewControllerAnimated(false);
    // Drops the session that the first half left behind; otherwise the account would count as
    // bound and no question would appear.
    mgr().tencent()->unAuthorize();
    service.SetEntranceAnswer("10001014", {200, R"({"TagCode":1140102})"});
    share(3);
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
    ui::AlertView::visibleAlerts()[0]->pressButtonAtIndex(1);
    // The pointer still holds the earlier page, but each poll assigns it anew, so only a page now
    // in the window ends the wait.
    ASSERT_TRUE(runUntil([&] { return (page = pageIn(window.get())) != nullptr; }));
    page->webView->simulateNavigation(service.BaseUrl() +
                                      "/qq-back#access_token=q2&expires_in=100&openid=O2");
    EXPECT_EQ(waitForToast(root->view()), "该QQ账号已被其他用户绑定");
    // Still 1 from the successful first half: the refusal adds nothing.
    EXPECT_EQ(panelClosed, 1);
    EXPECT_FALSE(dialog());
}

TEST_F(RoomShareTest, TheDialogLimitsTheTextAndPostsToEachChosenTarget) {
    bindBoth();
    RoomShareTargets::lastTag = RUXOShareViewController::kSinaWeibo;
    auto d = std::make_shared<RUXOShareViewController>();
    d->initSelBtnType = RUXOShareViewController::kSinaWeibo;
    d->userId = 7;
    d->nickName = "小美";
    d->screenShotImage = shot;
    present(d);
    d->viewDidAppear(false);
    // "（地址http://show.example/r/7）" is 27 characters: 113 remain for the text.
    EXPECT_EQ(d->roomUrl, "（地址http://show.example/r/7）");
    // The whole post may have 140 characters, and 140 - 27 = 113.
    EXPECT_EQ(d->textLimitedLength, 113);
    EXPECT_EQ(d->_descriptionTextView->text(), "来看小美的直播");
    // The default text has 7 characters, and 113 - 7 = 106.
    EXPECT_EQ(d->_countLabel->text(), "106");
    EXPECT_TRUE(d->_countLabel->isHidden());
    EXPECT_TRUE(d->_sinaWeiboButton->isSelected());
    auto& text = *d->_descriptionTextView;
    text.setText("");
    // 112 letters leave room for exactly one character. The Chinese one fits although it takes
    // three bytes in UTF-8, so the limit counts characters.
    EXPECT_TRUE(text.insertText(std::string(112, 'a')));
    EXPECT_TRUE(text.insertText("好"));
    EXPECT_FALSE(text.insertText("b"));  // one more would pass the limit
    EXPECT_EQ(d->_countLabel->text(), "0");
    // The limit looks at the resulting length: at 113 characters, swapping two for two is allowed.
    EXPECT_TRUE(text.replaceCharactersInRange(0, 2, "xy"));  // same length is fine

    // No target chosen.
    tap(d->_sinaWeiboButton.get());
    // The button was chosen from the start, so this tap clears it and leaves no target at all.
    EXPECT_FALSE(d->_sinaWeiboButton->isSelected());
    tap(d->_sendButton.get());
    EXPECT_EQ(waitForToast(d->view()), "请选择要分享到的社交网站");
    clearToasts(d->view());

    // All three, with the text emptied: the default text goes out.
    service.SetPathAnswer("/qq/photo/upload_pic", {200, R"({"ret":0,"small_url":"http://s/1"})"});
    // The answers must be in place before the send button is tapped, as each target posts to its
    // own path.
    service.SetPathAnswer("/qq/share/add_share", {200, R"({"ret":0})"});
    service.SetPathAnswer("/qq/t/add_t", {200, R"({"ret":0})"});
    service.SetPathAnswer("/qq/t/add_pic_t", {200, R"({"ret":0})"});
    // An empty field falls back to the default text, so no target gets an empty post.
    text.setText("");
    for (auto* b : {d->_sinaWeiboButton.get(), d->_qZoneButton.get(), d->_qqWeiboButton.get()})
        tap(b);
    tap(d->_sendButton.get());
    EXPECT_TRUE(d->loadingView);
    // The dialog closes by itself only when all the chosen targets have been served, so the
    // requests can be counted after this.
    ASSERT_TRUE(runUntil([&] { return !root->presentedViewController(); }));
    auto weibo = service.RequestsTo("/weibo/2/statuses/upload.json");
    ASSERT_EQ(weibo.size(), 1u);
    // Weibo has no separate link field, so the address is appended to the text.
    EXPECT_EQ(Part(weibo[0], "status"), "来看小美的直播（地址http://show.example/r/7）");
    const std::string pic = Part(weibo[0], "pic");
    auto posted = gfx::Image::FromMemory(reinterpret_cast<const uint8_t*>(pic.data()), pic.size());
    ASSERT_TRUE(posted);
    // The picture must arrive at its full width of 800 pixels, not as the thumbnail.
    EXPECT_EQ(posted->PixelWidth(), 800);
    auto zone = service.RequestsTo("/qq/share/add_share");
    ASSERT_EQ(zone.size(), 1u);
    // QZone gets the bare text as its summary and the address as its own url field.
    EXPECT_EQ(zone[0].form["summary"], "来看小美的直播");
    EXPECT_EQ(zone[0].form["url"], "http://show.example/r/7");
    auto t = service.RequestsTo("/qq/t/add_pic_t");
    auto plain = service.RequestsTo("/qq/t/add_t");
    // The post may go out with or without the picture; either path is accepted, but there must be
    // exactly one request.
    ASSERT_EQ(t.size() + plain.size(), 1u);
    EXPECT_EQ(Part((t.empty() ? plain : t)[0], "content"),
              "来看小美的直播（地址http://show.example/r/7）");
}

TEST_F(RoomShareTest, AFailedPostKeepsTheDialogOpen) {
    bindBoth();
    auto d = std::make_shared<RUXOShareViewController>();
    // The dialog is opened without a screenshot, which also brings up the layout checked at the
    // end.
    d->initSelBtnType = RUXOShareViewController::kQZone;
    d->userId = 7;
    present(d);
    service.SetPathAnswer("/qq/share/add_share", {200, R"({"ret":100030})"});
    tap(d->_sendButton.get());
    // A ret other than 0 is a failure. The loading view goes away and the dialog stays, so the
    // user can try again.
    EXPECT_EQ(waitForToast(d->view()), "分享失败");
    EXPECT_FALSE(d->loadingView);
    EXPECT_TRUE(root->presentedViewController());
    // Without a screenshot the text takes the thumbnail's place.
    EXPECT_EQ(d->_descriptionTextView->frame().origin.x, 20);
    // With no picture the thumbnail is hidden, not left as an empty frame beside the text.
    EXPECT_TRUE(d->_thumbImageView->isHidden());
}

TEST_F(RoomShareTest, QQMembershipPage) {
    service.SetPathAnswer("/qq/user/get_vip_info", {200, R"({"ret":0,"qq_vip_end":4000000000})"});
    // The redirect below always logs in as OPEN, so storedUuid decides whether that is the account
    // the user came in with. An end time of 4000000000 is still ahead, 1000 is long past, and none
    // at all means no membership. In the last case the toast asks for a new login rather than
    // saying there is no membership, which shows that the accounts are compared first.
    struct Case {
        long long loginType;
        const char* storedUuid;
        const char* vipAnswer;
        const char* toast;  // nothing: the page closes
    } cases[] = {
        {service::kLoginTypePassword, "", R"({"ret":0,"qq_vip_end":4000000000})", nullptr},
        {service::kLoginTypeQQ, "OPEN", R"({"ret":0,"qq_vip_end":1000})", "您的QQ会员已过期"},
        {service::kLoginTypeQQ, "OPEN", R"({"ret":0})", "您不是QQ会员"},
        {service::kLoginTypeQQ, "OTHER", R"({"ret":0})",
         "请退出当前的QQ帐号然后用新的QQ帐号重新登录Cantavo"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.storedUuid);
        // The stored login type and id tell the page whether the session itself came from QQ; only
        // then is the id compared.
        defaults().setIntegerForKey(c.loginType, service::session_keys::kOtherLoginType);
        defaults().setStringForKey(c.storedUuid, service::session_keys::kOtherLoginUuid);
        service.SetPathAnswer("/qq/user/get_vip_info", {200, c.vipAnswer});
        // Clears what earlier rounds sent, so the counts in the successful case are its own.
        service.ClearRequests();
        int changed = 0;
        // Counts the notices that the user's info has changed, which are due only when the
        // membership is accepted.
        auto observer = plat::NotificationCenter::Default().AddObserver(
            nullptr, service::kMyInfoChangedNotification, nullptr,
            [&](const plat::Notification&) { ++changed; });
        auto page = std::make_shared<QQVIPViewController>();
        present(page);
        EXPECT_EQ(page->title(), "QQ会员特权说明");
        tap(page->loginBtn.get());
        std::shared_ptr<WebAuthorizeView> login;
        ASSERT_TRUE(runUntil([&] { return (login = pageIn(window.get())) != nullptr; }));
        login->webView->simulateNavigation(service.BaseUrl() +
                                           "/qq-back#access_token=qt&expires_in=600&openid=OPEN");
        if (c.toast) {
            EXPECT_EQ(waitForToast(page->view()), c.toast);
            // Each refusal leaves the page open, so the loop has to dismiss it before the next
            // round.
            EXPECT_TRUE(root->presentedViewController());
            EXPECT_EQ(changed, 0);
            root->dismissViewControllerAnimated(false);
        } else {
            ASSERT_TRUE(runUntil([&] { return !root->presentedViewController(); }));
            EXPECT_EQ(changed, 1);
            // A password user has no QQ account yet, so the login is bound before the membership
            // is asked for.
            EXPECT_EQ(service.EntranceRequests("10001014").size(), 1u);  // bound first
            EXPECT_EQ(service.RequestsTo("/qq/user/get_vip_info").size(), 1u);
            // The page's QQ login is the session manager's now.
            EXPECT_TRUE(dynamic_cast<TencentAuth&>(*mgr().tencent()).isAuthValid());
        }
        // The page gives up its own QQ login after success and failure alike.
        EXPECT_FALSE(page->tencent);
        // The observer holds a reference to changed, which ends with this round, so it must be
        // removed before then.
        plat::NotificationCenter::Default().RemoveObserver(observer);
        plat::RunLoop::Main().RunOnce(0);
    }
}

}  // namespace
