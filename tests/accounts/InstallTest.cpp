// The account screens in place of the shell's stand-ins.

#include "AccountsTestSupport.h"
#include "accounts/AccountsInstall.h"
#include "accounts/DuviZeAuth.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/ShellSeams.h"

using namespace accountstest;

namespace {

// Installs the account screens over the shell's defaults and asks the shared ShellScreens for them
// one after another, casting the results to the account classes expected behind them. Callbacks
// given to a factory are proved by firing the screen's own delegate and counting the calls; plain
// arguments are read back from the screen's fields. ShellScreens::shared() outlives a test, so
// TearDown puts the defaults back before the base fixture goes down.
class InstallTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        InstallAccounts();
    }
    void TearDown() override {
        ShellScreens::shared() = ShellScreens::defaults();
        AccountsTest::TearDown();
    }
};

TEST_F(InstallTest, ShellOpensTheAccountScreens) {
    auto& screens = ShellScreens::shared();
    int changes = 0;
    // The dynamic cast gives null for any other kind of screen, so the assertion below is what
    // shows that the factory was replaced.
    auto login = std::dynamic_pointer_cast<RUXOLoginViewController>(
        screens.makeLoginScreen([&] { ++changes; }));
    ASSERT_TRUE(login);
    ASSERT_NE(login->loginStatusChangedDelegate, nullptr);
    login->loginStatusChangedDelegate->loginStatusChanged();
    EXPECT_EQ(changes, 1);

    auto card = std::dynamic_pointer_cast<RUXONewNameCardViewController>(screens.makeNameCard(42));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->userId, 42);

    int logins = 0, logouts = 0;
    auto menu = std::dynamic_pointer_cast<MoreSettingsViewController>(
        screens.makeSettings([&] { ++logins; }, [&] { ++logouts; }));
    ASSERT_TRUE(menu && menu->delegate);
    menu->delegate->helpToLoginOrRegister();
    menu->delegate->helpToLoginOut();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(logouts, 1);

    auto page = std::dynamic_pointer_cast<RUXOAnnouncementViewController>(
        screens.makeAnnouncement("申请公开直播", "http://h/p"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->strTitle, "申请公开直播");
    EXPECT_EQ(page->strUrl, "http://h/p");

    auto search =
        std::dynamic_pointer_cast<RUXOAttentionListViewController>(screens.makeUserSearch());
    ASSERT_TRUE(search);
    EXPECT_EQ(search->attentionStyle, 2);
    EXPECT_EQ(search->title(), "搜索");

    // Static storage keeps this pointer valid after the test body returns, whatever still holds it
    // by then.
    static OtherPlatformAuthDelegate nobody;
    EXPECT_TRUE(std::dynamic_pointer_cast<DuviZeAuth>(mgr().prepareDuvize(&nobody)));
}

}  // namespace
