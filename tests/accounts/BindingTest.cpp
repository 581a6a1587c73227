// Account binding: the manager against the fake service, and the screen.

#include "AccountsTestSupport.h"
#include "accounts/AccountBindingManager.h"
#include "accounts/BindAccountViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Transitions.h"

using namespace accountstest;
using testsupport::Answer;

namespace {

// Binds and unbinds partner accounts against canned service answers, first through the manager
// alone and then through the screen with its rows, toasts and question. The constants are the
// function codes under which an answer is set and the recorded requests are read back. Type 1 goes
// with the QQ codes and the qq() partner, type 2 with the Sina codes and sina(). Partner logins
// are played by hand: the tests set the fake partner's flags or call the screen's delegate methods
// directly.
constexpr const char* kBindQQ = "10001014";
constexpr const char* kBindSina = "10001015";
constexpr const char* kUnbindQQ = "10001016";
constexpr const char* kList = "10001024";

class BindingTest : public AccountsTest {
  protected:
    // The base set-up must come first, as it starts the service and installs the partner factories
    // that preparePartners() relies on. The login gives the user id 7 and token "tk7" that the
    // requests are checked for.
    void SetUp() override {
        AccountsTest::SetUp();
        logIn();
        preparePartners();
    }
    std::optional<std::string> bind(int type, const nlohmann::json& profile) {
        // The outer optional tells whether the completion ran, the inner one holds its error, with
        // nullopt for success. If the wait runs out, the text "no completion" is returned, which
        // matches no expected result.
        std::optional<std::optional<std::string>> result;
        AccountBindingManager::bindAccountWithInfo(
            type, profile, [&](std::optional<std::string> e) { result = e; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }));
        return result.value_or("no completion");
    }
};

TEST_F(BindingTest, BindAnswers) {
    plat::Bundle::Main().SetInfoValue("AppShareString", "Watch");
    plat::Bundle::Main().SetInfoValue("AppShareUrl", "http://d");
    nlohmann::json profile = {{"uuid", "u1"}, {"name", "Nick"}};
    struct Case {
        int type;
        const char* answer;
        std::optional<std::string> error;
        int shares, unauthorized, vip;
    };
    // Success and side effects vary separately. For type 2, code 0 succeeds and shares once,
    // 1150103 succeeds without sharing, and 1150102 fails with its own message and unauthorizes
    // the partner once. An answer that is not JSON ("oops") ends in the general failure text, as
    // does the unlisted code 9 for type 1.
    const Case cases[] = {
        {2, R"({"TagCode":0})", std::nullopt, 1, 0, 0},
        {2, R"({"TagCode":1150103})", std::nullopt, 0, 0, 0},
        {2, R"({"TagCode":1150102})", "该新浪微博账号已被其他用户绑定", 0, 1, 0},
        {2, "oops", "绑定失败", 0, 1, 0},
        {1, R"({"TagCode":1140103})", std::nullopt, 0, 0, 1},
        {1, R"({"TagCode":1140102})", "该QQ账号已被其他用户绑定", 0, 1, 0},
        {1, R"({"TagCode":9})", "绑定失败", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + c.answer);
        // The partner objects live through the whole test, so their counters start from zero for
        // each case; the requests are cleared for the same reason, to allow the check for exactly
        // one.
        for (auto& p : partners) p->shared.clear(), p->unauthorized = 0, p->vipUpdates = 0;
        service.ClearRequests();
        service.SetEntranceAnswer(c.type == 1 ? kBindQQ : kBindSina, {200, c.answer});
        EXPECT_EQ(bind(c.type, profile), c.error);
        auto& partner = c.type == 1 ? qq() : sina();
        EXPECT_EQ(partner.shared.size(), size_t(c.shares));
        EXPECT_EQ(partner.unauthorized, c.unauthorized);
        EXPECT_EQ(partner.vipUpdates, c.vip);
        auto r = sent(c.type == 1 ? kBindQQ : kBindSina);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0]["userId"], 7);
        EXPECT_EQ(r[0]["token"], "tk7");
        EXPECT_EQ(r[0]["uuid"], "u1");
        EXPECT_EQ(r[0]["nickname"], "Nick");
    }
    EXPECT_EQ(sina().shared.size(), 0u);
    service.ClearRequests();
    // Type 3 belongs to neither partner: it fails at once and nothing is sent.
    EXPECT_EQ(bind(3, profile), "绑定失败");
    EXPECT_EQ(service.RequestCount(), 0u);
}

TEST_F(BindingTest, ScreenListsAndUnbinds) {
    // Replaces the password login with one of type 1, which makes QQ the account logged in with
    // and so the one whose unbinding is restricted.
    mgr().saveLogin(1, std::nullopt, std::nullopt, "qq-open-id");
    qq().authorized = qq().valid = true;
    service.SetEntranceAnswer(kList, {200, R"({"TagCode":0,"boundAccounts":[
        {"type":1,"nickname":"qq nick"},{"type":5}]})"});
    auto screen = std::make_shared<BindAccountViewController>();
    present(screen);
    ASSERT_TRUE(runUntil([&] { return screen->bindAccounts.has_value(); }));
    // A reference, not a copy, so the later checks see what the screen has done to its list.
    const auto& rows = *screen->bindAccounts;
    EXPECT_EQ(rows[0]->status, BindingInfo::kBound);
    EXPECT_EQ(rows[0]->desc, "qq nick");
    // The answer holds types 1 and 5; type 5 does not count for the second row, which stays
    // unbound.
    EXPECT_EQ(rows[1]->status, BindingInfo::kUnbound);
    EXPECT_EQ(rows[1]->desc, "未绑定");
    writePicture(screen->navigationController()->view(), "accounts_bind_accounts");

    // The account logged in with cannot be unbound while the other is unbound.
    screen->tableView->reloadData();
    screen->tableView->tapRowAtIndexPath({0, 0});
    EXPECT_EQ(waitForToast(screen->view()), "未绑定其它账号，不能解除绑定");
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);

    // Tapping an unbound row starts the partner's login over the navigation controller's view, not
    // over the screen's own.
    screen->tableView->tapRowAtIndexPath({0, 1});
    ASSERT_EQ(sina().authorizeParents.size(), 1u);
    EXPECT_EQ(sina().authorizeParents[0], screen->navigationController()->view());

    // Bound through the partner login: the row takes the partner nickname.
    sina().nickname = "wb nick";
    // Plays the partner's two answers in order, login first and then a binding without error.
    screen->otherPlatformDidAutherized(&sina());
    screen->otherPlatformDidBindCompleted(&sina(), std::nullopt);
    EXPECT_EQ(rows[1]->status, BindingInfo::kBound);
    EXPECT_EQ(rows[1]->desc, "wb nick");

    service.SetEntranceAnswer(kUnbindQQ, {200, R"({"TagCode":0})"});
    // The same tap that was refused above now brings up the question, because the Sina row is
    // bound.
    screen->tableView->tapRowAtIndexPath({0, 0});
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "解除QQ账号的绑定后，你将不能分享内容到QQ空间和腾讯微博");
    // Answered once it has popped in: the unbinding starts once it has faded
    // out, and once only.
    ASSERT_TRUE(runUntil([] { return ui::RunningTransitionCount() == 0; }));
    // Button 1 is the one that confirms.
    alert->pressButtonAtIndex(1);
    EXPECT_FALSE(screen->loadingView) << "not while the question fades out";
    EXPECT_TRUE(sent(kUnbindQQ).empty());
    // The row turns unbound only after the fade and the service's answer, so the partner and
    // request counts are read after this wait.
    ASSERT_TRUE(runUntil([&] { return rows[0]->status == BindingInfo::kUnbound; }));
    EXPECT_EQ(qq().unauthorized, 1);
    ASSERT_EQ(sent(kUnbindQQ).size(), 1u);
    EXPECT_EQ(sent(kUnbindQQ)[0]["userId"], 7);
}

TEST_F(BindingTest, ExpiredUnusableAndFailedLists) {
    sina().authorized = true;  // but no longer valid
    // Both types are bound according to the service, so the difference comes from the partner
    // objects: QQ is not authorized here and becomes unusable, while Sina is authorized but not
    // valid and becomes expired.
    service.SetEntranceAnswer(kList,
                              {200, R"({"TagCode":0,"boundAccounts":[{"type":1},{"type":2}]})"});
    std::optional<std::vector<std::shared_ptr<BindingInfo>>> list;
    AccountBindingManager::getBindAccount([&](auto l) { list = l; });
    ASSERT_TRUE(runUntil([&] { return list.has_value(); }));
    EXPECT_EQ((*list)[0]->status, BindingInfo::kUnusable);
    EXPECT_EQ((*list)[0]->desc, "授权不可用");
    EXPECT_EQ((*list)[1]->status, BindingInfo::kExpired);
    EXPECT_EQ((*list)[1]->desc, "授权已过期");

    // A code other than 0 leaves the screen without a list and shows a toast.
    service.SetEntranceAnswer(kList, {200, R"({"TagCode":3})"});
    auto screen = std::make_shared<BindAccountViewController>();
    present(screen);
    EXPECT_EQ(waitForToast(screen->view()), "获取绑定状态失败");
    screen->tableView->reloadData();
    screen->tableView->tapRowAtIndexPath({0, 0});  // inert before a list
    EXPECT_TRUE(qq().authorizeParents.empty());
    // The toast of the failed list may still be showing; waitForToast returns the last one, which
    // is the one added here.
    screen->otherPlatformDidBindCompleted(&qq(), std::string("绑定失败"));
    EXPECT_EQ(waitForToast(screen->view()), "绑定失败");
}

}  // namespace
