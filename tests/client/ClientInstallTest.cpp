// After the install no seam of the shell, the room or the store leads to a
// stand-in: each makes the real screen or service.

#include <gtest/gtest.h>

#include <typeinfo>

#include "accounts/AccountsInstall.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOAnnouncementViewController.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/AppServices.h"
#include "app/RUXOAppDelegate.h"
#include "app/ShellSeams.h"
#include "app/ViewContollerManager.h"
#include "client/ClientInstall.h"
#include "client/GiftPlayers.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/partners/AlipayClient.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"
#include "store/RUXOStoreViewController.h"
#include "store/StoreServices.h"
#include "store/TaskListViewController.h"

namespace {

template <class T>
bool Is(const std::shared_ptr<ui::ViewController>& vc) {
    return dynamic_cast<T*>(vc.get()) != nullptr;
}

TEST(ClientInstall, EverySeamMakesTheRealScreen) {
    plat::RunLoop::Main().BindToCurrentThread();
    client::InstallClient();
    auto& shell = ShellScreens::shared();
    auto& launch = LaunchServices::shared();
    struct Seam {
        const char* name;
        std::function<bool()> real;
    } seams[] = {
        {"room screen",
         [] { return dynamic_cast<RoomScreenAdapter*>(VideoChatScreen::factory()().get()); }},
        {"store tab",
         [] {
             return Is<RUXOStoreViewController>(RUXOViewContollerManager::tabFactory()(3, nullptr));
         }},
        {"in-app purchase", [&] { return Is<RUXOIAPViewController>(launch.makeIAPScreen()); }},
        {"deposit channels",
         [&] { return Is<RUXODepositWayViewController>(launch.makeDepositWayScreen()); }},
        {"login", [&] { return Is<RUXOLoginViewController>(shell.makeLoginScreen({})); }},
        {"name card", [&] { return Is<RUXONewNameCardViewController>(shell.makeNameCard(0)); }},
        {"settings", [&] { return Is<MoreSettingsViewController>(shell.makeSettings({}, {})); }},
        {"announcement",
         [&] { return Is<RUXOAnnouncementViewController>(shell.makeAnnouncement("t", "u")); }},
        {"tasks", [&] { return Is<TaskListViewController>(shell.makeTaskList()); }},
        {"user search",
         [&] { return Is<RUXOAttentionListViewController>(shell.makeUserSearch()); }},
        {"gift resources",
         [] {
             return dynamic_cast<client::SharedGiftResources*>(
                        room::RoomServices::shared().giftResources.get()) != nullptr;
         }},
        {"Alipay verifier",
         [&] {
             using Fn = bool (*)(const std::string&, const std::string&, const std::string&);
             auto* fn = launch.verifyAliPay.target<Fn>();
             return fn && *fn == &alipay::verifyRSASHA1;
         }},
        {"Alipay return to the store", [&] { return bool(launch.aliPayReturn); }},
        {"first-deposit check", [] { return bool(AppServices::shared().isFirstRecharge); }},
        {"automatic login through the login dialog",
         [] {
             using Fn = void (*)(std::function<void(bool)>);
             auto* fn = AppServices::shared().autoLogin.target<Fn>();
             return fn && *fn == &RunAutoLogin;
         }},
        {"store login dialog", [] { return bool(StoreServices::shared().showLoginDialog); }},
    };
    for (const auto& s : seams) EXPECT_TRUE(s.real()) << s.name;
}

TEST(ClientInstall, EachGiftKindPlaysThroughItsEnginePlayer) {
    client::InstallClient();
    ui::View parent;
    auto msg = std::make_shared<service::GiftMsgInfo>();
    struct Kind {
        room::GiftAnimKind kind;
        const std::type_info& player;
    } kinds[] = {{room::GiftAnimKind::GifEngine, typeid(GiftGifEngineAnimView)},
                 {room::GiftAnimKind::SWF, typeid(GiftSWFAnimView)},
                 {room::GiftAnimKind::Sequence, typeid(GiftSequenceAnimView)},
                 {room::GiftAnimKind::Shape, typeid(GiftShapeAnimView)},
                 {room::GiftAnimKind::Particle, typeid(GiftParticleAnimView)}};
    for (const auto& k : kinds) {
        auto anim = room::RoomServices::shared().makeGiftAnimView(k.kind, &parent, msg);
        auto* engine = dynamic_cast<client::EngineGiftAnim*>(anim.get());
        ASSERT_TRUE(engine) << k.player.name();
        EXPECT_EQ(typeid(*engine->player()), k.player);
    }
}

}  // namespace
