/*
 * Gives a test a running shell whose lists come from a local service and whose shared state starts
 * afresh. SetUp puts the replaceable factories and the session back to known values and starts the
 * service; StartShell then builds the shell, ties it to the delegate and the window, and by
 * default waits until the hall has rooms. List requests end up in CdnAnswer, which builds its
 * answers from the fixture's fields. A test therefore sets those fields, or swaps a screen maker,
 * before it calls StartShell.
 */
#pragma once
// The real root screen in the key window, the fake service on 127.0.0.1
// serving the hall's lists, and a session that is out of review and logged out.

#include <regex>

#include "AppTestSupport.h"
#include "app/LeftMenuViewController.h"
#include "app/RUXORoomsViewController.h"
#include "app/RUXOViewController.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Render.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"
#include "tests/support/fake/FakeService.h"
#include "tests/support/golden/Golden.h"

// Counts focus updates and registrations, and passes focus and video chat calls on to the shell
// once StartShell has set the pointer. The pointer does not own the shell.
struct ShellDelegate : FakeAppDelegate {
    RUXOViewController* shell = nullptr;
    int focusUpdates = 0, registrations = 0;
    bool updateMyFocusView() override {
        ++focusUpdates;
        if (shell) shell->updateMyFocusView();
        return true;
    }
    bool registerRemoteNotification() override { return ++registrations, true; }
    bool showVideoChatViewController(const service::UserRoomInfo& room) override {
        if (shell) shell->showVideoChatViewController(room);
        return true;
    }
};

// A room list answer of `n` rooms numbered from `first`, with this total.
inline std::string RoomListJson(int first, int n, int total, int online = 10, int max = 100) {
    // Made as an array explicitly, so that zero rooms are sent as [] and not as null. With first
    // 10 and n 2 the rooms are 1010 "room10" and 1011 "room11".
    nlohmann::json list = nlohmann::json::array();
    for (int i = first; i < first + n; ++i)
        list.push_back({{"roomId", 1000 + i},
                        {"userId", 1000 + i},
                        {"nickname", "room" + std::to_string(i)},
                        {"actorLevel", 3},
                        {"onlineCount", online},
                        {"max", max},
                        {"liveendtime", 0}});
    return nlohmann::json{
        {"TagCode", 0}, {"roomTotal", total}, {"pageTotal", 1}, {"roomList", list}}
        .dump();
}

class ShellTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The defaults go in first, because assigning them afterwards would wipe out the autoLogin
        // replacement. That one only stores its callback, so an automatic login ends when a test
        // calls it, with the result the test picks.
        AppServices::shared() = AppServices::defaults();
        AppServices::shared().autoLogin = [this](std::function<void(bool)> done) {
            autoLogins.push_back(done);
        };
        // A fatal failure here makes the test framework skip the test body, while TearDown still
        // runs.
        ASSERT_TRUE(service.Start());
        service.UseAsServiceHosts();
        // Goes through the virtual CdnAnswer, so a derived fixture can change the answers by
        // overriding that method alone.
        service.SetCdnHandler(
            [this](const std::string& path) -> std::optional<testsupport::Answer> {
                return CdnAnswer(path);
            });
        auto& d = plat::UserDefaults::Standard();
        d.setBoolForKey(true, service::session_keys::kHaveCheckReviewState);
        d.setBoolForKey(false, service::session_keys::kReviewState);
        service::LoginUserInfoMgr::sharedInstance().onUserLogout();
        service::LoginUserInfoMgr::sharedInstance().resetForTesting();
        RUXORoomsViewController::autoLoginTried() = true;  // tests of the login clear it
        // These factories are static and outlive a test, so whatever an earlier test put there is
        // replaced here.
        VideoChatScreen::factory() = VideoChatScreen::defaultFactory();
        UPPayPlugin::factory() = UPPayPlugin::defaultFactory();
        ShellScreens::shared() = ShellScreens::defaults();
        online_ = std::make_unique<plat::Reachability::ScopedOverride>(
            plat::NetworkStatus::ReachableViaWiFi);
    }
    void TearDown() override {
        // The shell goes first, then queued work gets time to finish while the service can still
        // answer. Only after that are the service and the network override taken away.
        shell.reset();
        plat::DispatchQueue::WaitIdle(10);
        service.Stop();
        online_.reset();
        AppTest::TearDown();
    }

    virtual std::optional<testsupport::Answer> CdnAnswer(const std::string& path) {
        std::smatch m;
        // Compiled once and reused. The second group is the first room wanted and the third, named
        // offset, is used as the page size; the catalog id has to match but does not change the
        // answer.
        static const std::regex roomList(
            R"(/I/10002002/P/catalogId-(\d+)_start-(\d+)_offset-(\d+)_)");
        if (std::regex_search(path, m, roomList)) {
            int start = std::stoi(m[2]), offset = std::stoi(m[3]);
            // Cuts the page at the end of the list. With roomTotal 10, start 8 and offset 20 give
            // 2 rooms; start 12 would give -2, which max turns into an empty page.
            int n = std::max(0, std::min(offset, roomTotal - start));
            return testsupport::Answer(200, RoomListJson(start, n, roomTotal, roomOnline, roomMax));
        }
        if (path.find("/I/10002001/") == 0)
            return testsupport::Answer(200, R"({"TagCode":0,"count":1234567})");
        if (path.find("/I/10002017/") == 0) return testsupport::Answer(200, catalogJson);
        // Other paths get a bare TagCode of 0, so a request a test does not care about still has
        // an answer.
        return testsupport::Answer(200, R"({"TagCode":0})");
    }

    // Makes the shell the window's root and waits for the hall's first page.
    void StartShell(bool waitForRooms = true) {
        shell = std::make_shared<RUXOViewController>();
        // The delegate learns of the shell before the view is asked for, so calls made while the
        // view is built already reach it.
        delegate.shell = shell.get();
        delegate.root = shell.get();
        ui::Application::sharedApplication().setDelegate(&delegate);
        window->setRootViewController(shell);
        shell->view();
        // With roomTotal 0 the hall's list stays empty and this wait would fail, so such a test
        // passes false.
        if (waitForRooms) {
            ASSERT_TRUE(
                plat::RunLoop::Main().RunUntil([&] { return !Hall()->arrOfRoomList.empty(); }, 10));
        }
    }
    // Needs StartShell to have run, as it reads through the shell. The cast gives null if the
    // manager returns a controller of another type.
    RUXORoomsViewController* Hall() {
        return dynamic_cast<RUXORoomsViewController*>(
            shell->ruxoVCMgr->getSubViewController("RUXORooms"));
    }
    // Returns copies, so a test can keep one result and compare it with a later one.
    std::vector<testsupport::RecordedRequest> RoomListRequests() {
        std::vector<testsupport::RecordedRequest> out;
        for (auto& r : service.Requests())
            if (r.path.find("/I/10002002/") != std::string::npos) out.push_back(r);
        return out;
    }
    // The main screens are also compared with their golden pictures.
    void SavePicture(const std::string& name) {
        plat::RunLoop::Main().RunFor(0.5);
        // Each picture has to be written, whatever its name; the comparison below is only for the
        // four names listed.
        EXPECT_FALSE(ui::WritePicture(window.get(), name).empty());
        for (const char* main :
             {"room_hall", "rankings_tab", "followed_tab", "left_menu_logged_in"}) {
            if (name == main) {
                EXPECT_TRUE(testsupport::MatchesGolden(window.get(), name));
            }
        }
    }

    testsupport::GoldenScene goldenScene;
    testsupport::FakeService service;
    ShellDelegate delegate;
    std::shared_ptr<RUXOViewController> shell;
    // Read each time a request is answered, so a change made during a test shows in the next page
    // that is loaded.
    int roomTotal = 10, roomOnline = 10, roomMax = 100;
    std::string catalogJson =
        R"({"TagCode":0,"catalogInfo":[{"catalogTag":"Music","catalogList":[{"catalogId":21,"catalogName":"Pop"},{"catalogId":22,"catalogName":"Rock"}]},{"defaultTag":"Hot"}]})";
    std::unique_ptr<plat::Reachability::ScopedOverride> online_;
};
