// The store as a dialog of the live room: its deposit entry leaves through
// the room, which closes the store before the deposit dialog opens.
#include "app/ShellSeams.h"
#include "store/FirstRechargeManager.h"
#include "store/RUXOStoreViewController.h"
#include "store/StoreInstall.h"
#include "tests/room/RoomScreenSupport.h"

namespace {

// Notes what the room still presents when the deposit dialog is asked for.
struct DepositWatch : roomtest::RoomAppDelegate {
    ui::ViewController* room = nullptr;
    std::vector<ui::ViewController*> presentedAtDeposit;
    bool showRechargeView() override {
        presentedAtDeposit.push_back(room ? room->presentedViewController() : nullptr);
        return RoomAppDelegate::showRechargeView();
    }
};

class StoreFromRoomTest : public roomtest::RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        ShellScreens::shared().makeRoomStore = store::makeRoomStore;
        watch.root = root.get();
        ui::Application::sharedApplication().setDelegate(&watch);
    }
    void TearDown() override {
        ShellScreens::shared() = ShellScreens::defaults();
        plat::UserDefaults::Standard().removeObjectForKey("isCharged");
        ui::Application::sharedApplication().setDelegate(nullptr);
        RoomScreenTest::TearDown();
    }
    // The store the room presents, inside its dialog's navigation stack.
    RUXOStoreViewController* Store() {
        auto* shown = screen->presentedViewController();
        if (!shown) return nullptr;
        if (auto* s = dynamic_cast<RUXOStoreViewController*>(shown)) return s;
        auto* nav = dynamic_cast<ui::NavigationController*>(shown);
        return nav ? dynamic_cast<RUXOStoreViewController*>(nav->topViewController()) : nullptr;
    }
    DepositWatch watch;
};

TEST_F(StoreFromRoomTest, DepositClosesTheStoreThroughTheRoomFirst) {
    LogIn(1001, "tok");
    Enter();
    watch.room = screen.get();
    // The room answers the store's host interface itself.
    EXPECT_NE(dynamic_cast<StoreRoomHost*>(screen.get()), nullptr);

    // Deposited before: the store's shortage rule asks with its alert.
    plat::UserDefaults::Standard().setBoolForKey(true, "isCharged");
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        screen->showStoreDialog("VIP会员", false);
        auto* store = Store();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->modalVCParent, screen.get());
        EXPECT_EQ(store->title(), "VIP会员");
        store->chargeOnNotEnoughMoney();
        auto alert = WaitAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), RUXOBaseViewController::kNotEnoughMoneyAlertTag);
        alert->pressButtonAtIndex(button);
        if (button == 0) {
            // "Cancel" leaves the store open and opens nothing.
            EXPECT_EQ(Store(), store);
            EXPECT_TRUE(watch.presentedAtDeposit.empty());
            screen->dismissViewControllerAnimated(false);
            continue;
        }
        // "Deposit": the store is gone before the room asks for the deposit dialog.
        ASSERT_EQ(watch.presentedAtDeposit.size(), 1u);
        EXPECT_EQ(watch.presentedAtDeposit[0], nullptr);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(watch.rechargeViews, 1);
    }
}

}  // namespace
