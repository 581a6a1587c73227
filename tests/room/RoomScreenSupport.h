/*
 * Test fixture that drives a room screen from lookup to video start on the test thread. SetUp
 * replaces process-wide services with hooks that write into the fixture's own logs, and points the
 * room lookup at a local service whose answer names the local chat server. Enter then builds the
 * screen and runs the main loop until a new login frame reaches the chat server; Stream pushes a
 * media address and waits for the player log to grow. The fakes hold plain pointers into the
 * fixture, so TearDown has to drop the screen and restore the services before the fixture is
 * destroyed.
 */
#pragma once
// A room screen in a key window, with the fake service answering the room
// lookup, a chat server, and recording stand-ins for the player, the gift
// resources, the gift animations, the login screens and the root screen.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "app/AppServices.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "room/RUXOVideoChatViewController.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"
#include "tests/support/fake/FakeService.h"
#include "tests/support/ws/WsTestServer.h"

namespace roomtest {

struct RoomAppDelegate : ui::ApplicationDelegate, RUXOAppDelegateProtocol {
    ui::ViewController* root = nullptr;
    int rechargeViews = 0;
    int getAppType() override { return 2; }
    ui::ViewController* getRootViewController() override { return root; }
    bool showRechargeView() override { return ++rechargeViews, true; }
    int focusUpdates = 0;
    bool updateMyFocusView() override { return ++focusUpdates, true; }
};

// Keeps the screen's calls in order as text, so setSelectionByIndex(2) is logged as "select 2".
struct FakeParent : room::RUXORoomParent {
    std::vector<std::string> calls;
    void hideVideoChatViewController() override { calls.push_back("hide"); }
    void setSelectionByIndex(int i) override { calls.push_back("select " + std::to_string(i)); }
    void showLoginDialog() override { calls.push_back("login"); }
};

// The room's login prompt manager, noting what the room asks of it.
struct RecordingLoginPrompt : room::RoomLoginPrompt {
    // Borrowed from the fixture, whose openURL hook appends to the same vector, so prompts and
    // opened links stay in one sequence.
    std::vector<std::string>* log;
    explicit RecordingLoginPrompt(std::vector<std::string>* l) : log(l) {}
    void showLoginPrompt(ui::View*) override { log->push_back("prompt"); }
    void showLoginPanel() override { log->push_back("login"); }
    void showRegisterPanel() override { log->push_back("register"); }
};

struct FakePlayer : room::RoomStreamPlayer {
    // Borrowed, and shared by every player the fixture makes: if the screen replaces its player,
    // the old one's "stop" and the new one's "play" land in the same log.
    std::vector<std::string>* log;
    explicit FakePlayer(std::vector<std::string>* l) : log(l) {}
    void playVideo(const std::string& a) override { log->push_back("play " + a); }
    void stopVideo() override { log->push_back("stop"); }
};

struct FakeGiftResources : room::GiftResources {
    bool refreshDue = false;
    room::GiftResourceManagerDelegate* delegate = nullptr;
    int pauses = 0;
    bool update(ui::View*) override { return refreshDue; }
    void setDelegate(room::GiftResourceManagerDelegate* d) override { delegate = d; }
    // Forgets the delegate as well as counting, so a test that wants to call the delegate must do
    // so before the room pauses the resources.
    void pause() override { ++pauses, delegate = nullptr; }
    // Calls done before returning, on the caller's thread. An empty url gives nullopt; "a.gif"
    // gives "/cache/a.gif", a path for which no file is created.
    void getFilePathAsyncOnComplete(
        const std::string& url,
        std::function<void(const std::optional<std::string>&)> done) override {
        done(url.empty() ? std::nullopt : std::optional<std::string>("/cache/" + url));
    }
};

// Gift animations that record their kind and, while `hold` is set, wait for
// the test to let them end.
struct AnimLog {
    // Guards the fields below and also each FakeAnim's stopped flag, because the wait in
    // runAnimSync reads them all in one predicate.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    bool hold = false;
    // A running total, not a flag: the animation with index i may end once released exceeds i. One
    // release frees index 0, a second frees index 1, and a release made before an animation starts
    // still counts for it.
    int released = 0;
    int stops = 0;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> l(m);
        events.push_back(e);
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> l(m);
        return events;
    }
    void release() {
        std::lock_guard<std::mutex> l(m);
        ++released;
        // Wakes every waiter because each checks its own index; waking a single one might pick an
        // animation whose turn has not come.
        cv.notify_all();
    }
};

struct FakeAnim : room::GiftAnimView {
    AnimLog* log;
    std::string name;
    int index;
    FakeAnim(AnimLog* l, std::string n, int i) : log(l), name(std::move(n)), index(i) {}
    // Blocks the calling thread between the "start" and "end" events. AnimLog::add takes the same
    // non-recursive mutex, so "start" is logged before locking and "end" only after unlocking;
    // logging with the lock held would deadlock.
    void runAnimSync() override {
        log->add("start " + name);
        std::unique_lock<std::mutex> l(log->m);
        // Ends at once when hold is off, otherwise on enough releases or on onStop. The result is
        // ignored, so after ten seconds the animation logs its end anyway instead of hanging the
        // test.
        log->cv.wait_for(l, std::chrono::seconds(10),
                         [&] { return !log->hold || log->released > index || stopped; });
        l.unlock();
        log->add("end " + name);
    }
    // Only the first call counts, so stops is the number of animations stopped, not of calls. The
    // flag is set under the log's mutex so that a waiting runAnimSync cannot miss the change.
    void onStop() override {
        std::lock_guard<std::mutex> l(log->m);
        if (stopped) return;
        stopped = true;
        ++log->stops;
        log->cv.notify_all();
    }
    bool stopped = false;
};

inline const char* KindName(room::GiftAnimKind k) {
    switch (k) {
        case room::GiftAnimKind::GifEngine:
            return "gif";
        case room::GiftAnimKind::SWF:
            return "swf";
        case room::GiftAnimKind::Sequence:
            return "sequence";
        case room::GiftAnimKind::Shape:
            return "shape";
        case room::GiftAnimKind::Particle:
            return "particle";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

class RoomScreenTest : public ::testing::Test {
  protected:
    // Screens drawn by the web engine run on the real clock: the engine's
    // pages take their own time.
    explicit RoomScreenTest(bool virtualClock = true)
        : clock(virtualClock ? std::make_unique<plat::ScopedVirtualClock>() : nullptr) {}

    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        // Process id plus a per-process counter keeps stored defaults apart between tests and
        // between test processes running side by side: the second test of process 4321 uses
        // "showroom-roomscreen-4321-2".
        dir_ = std::filesystem::temp_directory_path() /
               ("showroom-roomscreen-" + std::to_string(::getpid()) + "-" + std::to_string(++seq_));
        std::filesystem::create_directories(dir_);
        plat::UserDefaults::Standard().ReopenForTesting(dir_.string());
        plat::UserDefaults::Standard().setBoolForKey(true,
                                                     service::session_keys::kHaveCheckReviewState);
        plat::UserDefaults::Standard().setBoolForKey(false, service::session_keys::kReviewState);
        service::LoginUserInfoMgr::sharedInstance().resetForTesting();
        plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        app.root = root.get();
        ui::Application::sharedApplication().setDelegate(&app);
        // Starts from an empty set of hooks, not the defaults that TearDown puts back, so only the
        // hooks assigned below are filled in.
        AppServices::shared() = AppServices{};
        ShellScreens::shared() = ShellScreens::defaults();
        AppServices::shared().onUserLogout = [this] { ++logouts; };
        // Keeps the callback instead of calling it: the automatic login stays pending until the
        // test calls the stored function with true or false.
        AppServices::shared().autoLogin = [this](std::function<void(bool)> done) {
            autoLogins.push_back(done);
        };

        // A reference to the shared object, so the assignments below change what the screen will
        // use. Resetting to defaults first clears hooks left by an earlier test.
        auto& rs = room::RoomServices::shared();
        rs = room::RoomServices::defaults();
        gifts = std::make_shared<FakeGiftResources>();
        rs.giftResources = gifts;
        rs.makePlayer = [this](VideoView*) -> std::unique_ptr<room::RoomStreamPlayer> {
            return std::make_unique<FakePlayer>(&player);
        };
        rs.makeGiftAnimView = [this](room::GiftAnimKind k, ui::View*,
                                     std::shared_ptr<service::GiftMsgInfo> m) {
            // Names the animation by kind and gift count and numbers it by creation order: a
            // GifEngine gift with count 3, made second, becomes "gif:3" with index 1 and needs two
            // releases while hold is set.
            return std::make_shared<FakeAnim>(
                &anims, std::string(KindName(k)) + ":" + std::to_string(m->count), animCount_++);
        };
        rs.makeLoginPrompt = [this](ui::ViewController*) {
            return std::unique_ptr<room::RoomLoginPrompt>(
                std::make_unique<RecordingLoginPrompt>(&prompts));
        };
        rs.openURL = [this](const std::string& u) { prompts.push_back("open " + u); };

        // A failure here leaves SetUp early and skips the test body, but TearDown still runs. The
        // servers' addresses are read below, after both have started.
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(chat.Start());
        service.UseAsServiceHosts();
        plat::Config::Set(plat::config_keys::kRoomLookupUrl, service.BaseUrl() + "/room/enter");
        plat::Config::Clear("ChatDispatcherUrl");
        lookupAnswer = nlohmann::json{{"permit", 1}, {"ws", chat.Url("/room")}}.dump();
        // The answer is read when the request arrives, so a SetLookup call affects every later
        // lookup. The lock keeps status and body from the same call together.
        service.SetPathHandler("/room/enter", [this](const testsupport::RecordedRequest&) {
            std::lock_guard<std::mutex> l(lookupMutex);
            return testsupport::Answer(lookupStatus, lookupAnswer);
        });
    }

    void TearDown() override {
        if (screen) {
            // Cleared before the connection closes, so that closing cannot report to the parent.
            // The screen is null if the test never made one.
            screen->parent = nullptr;
            screen->closeWS();
            screen->view()->removeFromSuperview();
        }
        screen.reset();
        ui::AlertView::dismissAllForTesting();
        // Lets work already queued by the closing screen run while the fakes are still installed;
        // only then is the loop reset and are the defaults restored.
        plat::RunLoop::Main().RunFor(0.01);
        plat::RunLoop::Main().Reset();
        room::RoomServices::shared() = room::RoomServices::defaults();
        AppServices::shared() = AppServices::defaults();
        ShellScreens::shared() = ShellScreens::defaults();
        ui::Application::sharedApplication().setDelegate(nullptr);
        chat.Stop();
        service.Stop();
        plat::Config::Clear(plat::config_keys::kRoomLookupUrl);
        std::error_code ec;
        // The error_code form does not throw, so a directory that cannot be removed does not fail
        // the test.
        std::filesystem::remove_all(dir_, ec);
    }

    // A plain 400 x 500 screen, standing in for a name card or a store.
    static std::shared_ptr<ui::ViewController> PlainScreen() {
        auto vc = std::make_shared<ui::ViewController>();
        vc->view()->setFrame(ui::Rect(0, 0, 400, 500));
        return vc;
    }

    // Sets the user directly, with no login request. The balance is always 1000, and vip adds a
    // single prop carrying the VIP id.
    void LogIn(int userId, const std::string& token, bool vip = false) {
        auto me = std::make_shared<service::MeInfo>();
        me->userId = userId;
        me->token = token;
        me->money = 1000;
        if (vip)
            me->props = nlohmann::json::array({nlohmann::json{{"propId", service::kVipPropId}}});
        service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(me);
        plat::UserDefaults::Standard().setIntegerForKey(-2, service::session_keys::kOtherLoginType);
    }

    // Call it before MakeScreen or Enter to shape the first lookup, since loading the view starts
    // the entry.
    void SetLookup(int status, std::string body) {
        std::lock_guard<std::mutex> l(lookupMutex);
        lookupStatus = status;
        lookupAnswer = std::move(body);
    }

    // Makes the screen and loads its view; the road into the room starts.
    void MakeScreen(int roomId = 88) {
        screen = std::make_shared<room::RUXOVideoChatViewController>();
        // The parent, room and name are set before viewPtr loads the view, because loading already
        // uses them to enter the room.
        screen->parent = &parent;
        screen->roomID = roomId;
        screen->nickName = "Lan";
        root->view()->addSubview(screen->viewPtr());
    }

    // Runs the main loop on the test thread until cond holds, and returns false if the timeout in
    // seconds passes first.
    bool Pump(const std::function<bool()>& cond, double timeout = 10) {
        return plat::RunLoop::Main().RunUntil(cond, timeout);
    }

    // Compares the whole text, so key order and spacing in the expected JSON must match what the
    // screen sends.
    bool HasFrame(const std::string& frame) {
        for (const auto& f : chat.Received())
            if (f == frame) return true;
        return false;
    }
    bool WaitFrame(const std::string& frame) {
        return Pump([&] { return HasFrame(frame); });
    }

    // Makes the screen and waits for its room login.
    size_t LoginCount() {
        size_t n = 0;
        for (const auto& f : chat.Received())
            n += f.find("\"MsgTag\":10010201") != std::string::npos;
        return n;
    }
    // The room connects once its public chat page has loaded. A page drawn by
    // the real web engine first waits for the engine to start its processes,
    // which alone took up to ten seconds with a dozen rooms opening beside
    // busy cores; everything after the page takes a fraction of a second.
    static constexpr double kEngineEntryBudget = 60;
    void Enter(int roomId = 88) {
        // Taken before the screen exists, so a test that enters twice waits for a second login
        // instead of being satisfied by the first.
        const size_t before = LoginCount();
        MakeScreen(roomId);
        ASSERT_TRUE(Pump([&] { return LoginCount() > before; },
                         ui::WebView::engineEnabled() ? kEngineEntryBudget : 10))
            << "no room login";
    }

    // The server's first media address: the room is entered.
    void Stream(const std::string& address = "rtmp://media.example/live/88") {
        // Any new player entry ends the wait, "stop" included, so a test that cares about the
        // address should check the log itself.
        size_t before = player.size();
        chat.Push(nlohmann::json{{"MsgTag", 10010210}, {"mediaAddress", address}}.dump());
        ASSERT_TRUE(Pump([&] { return player.size() > before; }));
    }

    // The wait's result is dropped: if no alert shows up in time this returns null, which the
    // caller must check before using it.
    std::shared_ptr<ui::AlertView> WaitAlert() {
        Pump([] { return ui::AlertView::topAlert() != nullptr; });
        return ui::AlertView::topAlert();
    }
    static std::vector<std::string> Buttons(const std::shared_ptr<ui::AlertView>& a) {
        std::vector<std::string> b;
        for (int i = 0; i < a->numberOfButtons(); ++i) b.push_back(a->buttonTitleAtIndex(i));
        return b;
    }
    // Looks only at direct subviews, in their order, and uses the tag to tell toasts from other
    // progress HUDs.
    static std::vector<std::string> Toasts(ui::View* v) {
        std::vector<std::string> out;
        for (auto& s : v->subviews())
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(s.get()); h && h->tag() == ToastView::kTag)
                out.push_back(h->detailsLabelText);
        return out;
    }
    // Scripts evaluated in a chat page, "clear();" and the like included.
    static std::vector<std::string> Scripts(const std::shared_ptr<ui::WebView>& w) {
        return w->evaluatedScripts();
    }

    // Declared first, so it is constructed before the other members and destroyed after them. Null
    // means the real clock is in use.
    std::unique_ptr<plat::ScopedVirtualClock> clock;
    plat::Reachability::ScopedOverride online{plat::NetworkStatus::ReachableViaWiFi};
    RoomAppDelegate app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    testsupport::FakeService service;
    support::WsTestServer chat;
    // Guards the status and answer below, which the lookup handler reads and SetLookup writes.
    std::mutex lookupMutex;
    int lookupStatus = 200;
    std::string lookupAnswer;
    FakeParent parent;
    // Written without a lock, unlike AnimLog, so entries must be added on the thread that reads
    // them.
    std::vector<std::string> player;
    // Shared with RoomServices, so a test can set refreshDue or call the delegate on the very
    // object the screen uses.
    std::shared_ptr<FakeGiftResources> gifts;
    AnimLog anims;
    std::vector<std::string> prompts;
    int logouts = 0;
    std::vector<std::function<void(bool)>> autoLogins;
    std::shared_ptr<room::RUXOVideoChatViewController> screen;

  private:
    std::filesystem::path dir_;
    static inline int seq_ = 0;
    // Google Test builds a new fixture for each test, so animation indexes start at 0 every time,
    // in step with AnimLog::released.
    int animCount_ = 0;
};

}  // namespace roomtest
