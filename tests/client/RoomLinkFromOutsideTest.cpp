// Room links from a second launch of the program, taken by a client put
// together as the program's main does (its link socket, its link opener) on
// the demo service, with the user logged in and a room shown. A link any web
// page can send must never log the user out or leave the room; a real room's
// link still asks before changing rooms.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/LeftMenuViewController.h"
#include "app/RUXOAppDelegate.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/LinkServer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "service/LoginUserInfoMgr.h"
#include "tests/client/ClientLaunch.h"
#include "tools/demo-service/DemoStack.h"

namespace {

namespace fs = std::filesystem;

// Rooms of the demo service.
constexpr int kRoom = 100104, kOtherRoom = 100101;

class RoomLinkFromOutside : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime_ = fs::temp_directory_path() / ("showroom-room-links-" + std::to_string(getpid()));
        fs::remove_all(runtime_);
        fs::create_directories(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = old != nullptr;
        if (old) oldRuntime_ = old;
        // The second launch inherits it, and the data folder.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);

        clientlaunch::UseProgramResources();
        auto& session = service::LoginUserInfoMgr::sharedInstance();
        session.onUserLogout();
        session.saveLogin(-2, "demo", "demo", std::nullopt);
        std::string error;
        ASSERT_TRUE(stack_.Start(error, 0)) << error;
        client::InstallClient();
        clientlaunch::Launch(app_, false);
        launched_ = true;
        bool done = false, ok = false;
        session.autoLogin([&](bool success) {
            done = true;
            ok = success;
        });
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return done; }, 20));
        ASSERT_TRUE(ok) << "the demo account did not log in";

        bool busy = false;
        const std::string socket =
            client::linkSocketPath(plat::Bundle::Main().DataDirectory(), error);
        ASSERT_FALSE(socket.empty()) << error;
        links_ = client::LinkServer::Claim(socket, busy, error);
        ASSERT_TRUE(links_) << error;
        links_->Start(client::linkSchemes(), [this](const std::string& url) {
            client::OpenLink(app_, url);
            ++handled_;
        });

        client::OpenLink(app_, "gaxin.ruxo.room://" + std::to_string(kRoom));
        ASSERT_EQ(ShownRoom(), kRoom);
        plat::RunLoop::Main().RunFor(0.5);  // slid in
    }
    void TearDown() override {
        links_.reset();
        ui::AlertView::dismissAllForTesting();
        if (launched_) {
            client::LeaveRoom(app_);
            ui::Application::sharedApplication().terminate();
        }
        ui::Application::sharedApplication().setDelegate(nullptr);
        service::LoginUserInfoMgr::sharedInstance().onUserLogout();
        plat::RunLoop::Main().Reset();
        stack_.Stop();
        if (hadRuntime_)
            setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }

    int ShownRoom() {
        auto* root = app_.viewController.get();
        return root && root->videoChatVC ? root->videoChatVC->roomID : 0;
    }
    int LoggedInUser() {
        return service::LoginUserInfoMgr::sharedInstance().userDetailInfo()->userId;
    }
    size_t LeftMenus() {
        size_t menus = 0;
        for (auto& v : app_.viewController->view()->subviews())
            menus += v.get() == app_.viewController->leftMenuVC->view() ||
                     v->frame().size.width == RUXOViewController::kLeftMenuWidth;
        return menus;
    }

    // The program launched a second time with `link`, while this loop runs
    // on: the exit status, or -1 when it did not end within the bound.
    int SecondLaunch(const std::string& link) {
        const size_t before = handled_;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(SHOWROOM_BINARY, SHOWROOM_BINARY, link.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = -1;
        bool ended = false;
        plat::RunLoop::Main().RunUntil(
            [&] {
                if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
                return ended && handled_ > before;
            },
            30);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    fs::path runtime_;
    std::string oldRuntime_;
    bool hadRuntime_ = false;
    demo::DemoStack stack_{SHOWROOM_FIXTURES_DIR};
    RUXOAppDelegate app_;
    bool launched_ = false;
    std::unique_ptr<client::LinkServer> links_;
    size_t handled_ = 0;
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};

// -1 was the base screen's "logged in elsewhere" alert tag: asked as a room
// to change to, its Cancel logged the user out.
TEST_F(RoomLinkFromOutside, ALinkOfNoRoomLeavesTheUserLoggedInAndInTheRoom) {
    const int me = LoggedInUser();
    ASSERT_GT(me, 0);
    EXPECT_EQ(SecondLaunch("gaxin.ruxo.room://-1"), 0);
    EXPECT_EQ(handled_, 1u);
    // Should any question show, its Cancel is what a wary user presses.
    if (auto question = ui::AlertView::topAlert()) {
        ADD_FAILURE() << "asked: " << question->title;
        question->pressButtonAtIndex(question->cancelButtonIndex);
    }
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_EQ(LoggedInUser(), me);
    EXPECT_TRUE(service::LoginUserInfoMgr::sharedInstance().isUserLogined());
    EXPECT_EQ(ShownRoom(), kRoom);
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);
    EXPECT_EQ(LeftMenus(), 1u);
}

// A room's link asks first; OK changes to the room it asked for.
TEST_F(RoomLinkFromOutside, ARoomsLinkAsksAndOkChangesToThatRoom) {
    EXPECT_EQ(SecondLaunch("gaxin.ruxo.room://" + std::to_string(kOtherRoom)), 0);
    auto question = ui::AlertView::topAlert();
    ASSERT_TRUE(question);
    EXPECT_NE(question->title.find("的房间进入新的房间吗？"), std::string::npos) << question->title;
    question->pressButtonAtIndex(1);
    EXPECT_EQ(ShownRoom(), kOtherRoom);
    EXPECT_GT(LoggedInUser(), 0);
    EXPECT_EQ(LeftMenus(), 1u);
}

}  // namespace
