#include "UiTestSupport.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/ViewController.h"
#include "tests/support/FakeOpener.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace ui;

using ControllersTest = UiTest;

namespace {

struct TestScreen : ViewController {
    std::vector<std::string>* log;
    std::string name;
    int loads = 0;
    TestScreen(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void loadView() override { setView(std::make_shared<View>(Rect(0, 0, 400, 300))); }
    void viewDidLoad() override { ++loads, log->push_back(name + ":load"); }
    void viewWillAppear(bool) override { log->push_back(name + ":willAppear"); }
    void viewDidAppear(bool) override { log->push_back(name + ":didAppear"); }
    void viewWillDisappear(bool) override { log->push_back(name + ":willDisappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + ":didDisappear"); }
};

}  // namespace

TEST_F(ControllersTest, ViewLoadsOnceAndUnloadsOnMemoryWarningWhenOffScreen) {
    std::vector<std::string> log;
    auto vc = std::make_shared<TestScreen>(&log, "a");
    EXPECT_FALSE(vc->isViewLoaded());
    View* v = vc->view();
    EXPECT_EQ(vc->view(), v);
    EXPECT_EQ(vc->loads, 1);
    EXPECT_EQ(v->owningController(), vc.get());
    vc->didReceiveMemoryWarning();
    EXPECT_FALSE(vc->isViewLoaded());
    window->addSubview(vc->viewPtr());
    vc->didReceiveMemoryWarning();  // in a window: kept
    EXPECT_TRUE(vc->isViewLoaded());
    EXPECT_EQ(vc->loads, 2);
}

TEST_F(ControllersTest, FormSheetIsCentredAndDismissedFromInside) {
    std::vector<std::string> log;
    auto root = std::make_shared<TestScreen>(&log, "root");
    window->setRootViewController(root);
    auto sheet = std::make_shared<TestScreen>(&log, "sheet");
    auto nav = std::make_shared<NavigationController>(sheet);
    nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    log.clear();
    bool completed = false;
    EXPECT_TRUE(root->presentViewController(nav, true, [&] { completed = true; }));
    EXPECT_TRUE(RunUntil([] { return ui::RunningTransitionCount() == 0; }));
    EXPECT_TRUE(completed);
    EXPECT_EQ(root->presentedViewController(), nav.get());
    EXPECT_EQ(sheet->presentingViewController(), root.get());
    EXPECT_EQ(log, (std::vector<std::string>{"sheet:load", "sheet:willAppear", "sheet:didAppear"}));
    View* container = nav->view()->superview();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->frame().Center(), window->bounds().Center());
    EXPECT_EQ(nav->view()->frame().size, container->bounds().size);
    EXPECT_EQ(sheet->view()->window(), window.get());
    EXPECT_FALSE(root->presentViewController(std::make_shared<TestScreen>(&log, "second"), false));
    sheet->dismissViewControllerAnimated(true);  // asks the presenting screen
    EXPECT_TRUE(RunUntil([] { return ui::RunningTransitionCount() == 0; }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(sheet->view()->window(), nullptr);
    EXPECT_EQ(log.back(), "sheet:didDisappear");
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
}

TEST_F(ControllersTest, NavigationPushPopAndDelegate) {
    struct Delegate : NavigationControllerDelegate {
        std::vector<ViewController*> shown;
        void navigationControllerWillShowViewController(NavigationController* nav,
                                                        ViewController* vc, bool) override {
            shown.push_back(vc);
            vc->navigationItem().rightBarButtonItem =
                std::make_shared<BarButtonItem>(std::make_shared<Button>(Rect(0, 0, 60, 40)));
            if (nav->viewControllers().size() > 1)
                vc->navigationItem().leftBarButtonItem =
                    std::make_shared<BarButtonItem>(std::make_shared<Button>(Rect(0, 0, 60, 40)));
        }
    } d;
    std::vector<std::string> log;
    auto root = std::make_shared<TestScreen>(&log, "root");
    window->setRootViewController(root);
    auto first = std::make_shared<TestScreen>(&log, "first");
    auto nav = std::make_shared<NavigationController>(first);
    nav->delegate = &d;
    root->presentViewController(nav, false);
    ASSERT_EQ(d.shown.size(), 1u);
    EXPECT_TRUE(nav->navigationBar()->rightItemView());
    EXPECT_FALSE(nav->navigationBar()->leftItemView());
    auto second = std::make_shared<TestScreen>(&log, "second");
    log.clear();
    nav->pushViewController(second, true);
    EXPECT_EQ(second->navigationController(), nav.get());
    ASSERT_TRUE(RunUntil([] { return RunningTransitionCount() == 0; }));
    EXPECT_EQ(log,
              (std::vector<std::string>{"second:load", "first:willDisappear", "second:willAppear",
                                        "first:didDisappear", "second:didAppear"}));
    EXPECT_TRUE(nav->navigationBar()->leftItemView());
    EXPECT_EQ(nav->popViewControllerAnimated(true), second);
    EXPECT_EQ(nav->topViewController(), first.get());
    ASSERT_TRUE(RunUntil([] { return RunningTransitionCount() == 0; }));
    EXPECT_EQ(second->navigationController(), nullptr);
    EXPECT_FALSE(nav->popViewControllerAnimated(true));
}

TEST_F(ControllersTest, AlertsAreFoundAndAnsweredByIndex) {
    struct Delegate : AlertViewDelegate {
        std::vector<std::pair<int, int>> clicks;
        void alertViewClickedButtonAtIndex(AlertView* a, int i) override {
            clicks.push_back({a->tag(), i});
        }
    } d;
    auto alert = std::make_shared<AlertView>("您确定要退出当前帐号吗？", "", &d, "Cancel",
                                             std::vector<std::string>{"OK"});
    alert->setTag(-1);
    alert->show();
    alert.reset();
    auto top = AlertView::topAlert();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->numberOfButtons(), 2);
    EXPECT_EQ(top->cancelButtonIndex, 0);
    EXPECT_EQ(top->buttonTitleAtIndex(1), "OK");
    EXPECT_EQ(top->window(), window.get());
    top->pressButtonAtIndex(1);
    EXPECT_EQ(d.clicks, (std::vector<std::pair<int, int>>{{-1, 1}}));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(top->window(), nullptr);
}

// An alert still up when the program ends: its window goes, then the list
// of shown alerts. The cover, the alert, its buttons and fields all go
// with them; nothing of it keeps the rest alive.
TEST_F(ControllersTest, AlertUpAtTheEndGoesWithItsWindow) {
    struct Delegate : AlertViewDelegate {
    } d;
    auto alert = std::make_shared<AlertView>("Title", "Message", &d, "Cancel",
                                             std::vector<std::string>{"OK"});
    alert->setAlertViewStyle(AlertView::Style::LoginAndPasswordInput);
    alert->show();
    ASSERT_TRUE(alert->superview());
    std::weak_ptr<View> cover = alert->superview()->shared_from_this();
    std::weak_ptr<View> button = alert->subviews().front(), field = alert->subviews().back();
    std::weak_ptr<AlertView> shown = alert;
    alert.reset();
    window.reset();
    EXPECT_TRUE(cover.expired()) << "the alert kept its cover";
    ASSERT_FALSE(shown.expired());
    EXPECT_EQ(shown.lock()->superview(), nullptr);
    AlertView::dismissAllForTesting();
    EXPECT_TRUE(shown.expired());
    EXPECT_TRUE(button.expired());
    EXPECT_TRUE(field.expired());
}

TEST_F(ControllersTest, ApplicationRecordsUrlsAndRegistrations) {
    Application& app = Application::sharedApplication();
    app.resetForTesting();
    EXPECT_TRUE(app.openURL("https://example.invalid/x"));
    EXPECT_FALSE(app.openURL("alixpay.1234://pay"));
    EXPECT_EQ(app.openedURLCount(), 2u);
    // With an opener (the desktop window's browser), web addresses go to it;
    // other schemes nobody handles are refused, not opened.
    std::vector<std::string> browsed;
    app.setURLOpener([&](const std::string& u) {
        browsed.push_back(u);
        return true;
    });
    EXPECT_TRUE(app.openURL("http://example.invalid/y"));
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("javascript:alert(1)"));
    EXPECT_EQ(browsed, std::vector<std::string>{"http://example.invalid/y"});
    EXPECT_EQ(app.openedURLCount(), 5u);
    app.registerForRemoteNotificationTypes(RemoteNotificationTypeSound |
                                           RemoteNotificationTypeAlert);
    EXPECT_EQ(app.registeredNotificationTypes(), 6u);
    EXPECT_EQ(ui::Screen::mainScreen().bounds().size, (Size{1024, 768}));
    EXPECT_EQ(Device::currentDevice().userInterfaceIdiom, UserInterfaceIdiom::Pad);
    app.resetForTesting();
}

// The desktop opener gets the address as one argument, with no shell that
// could read it as commands; non-web addresses never reach it.
TEST_F(ControllersTest, DesktopOpenerGetsTheAddressAsOneArgument) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("opener-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << ".tmp'\n"
               << "mv '" << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const char* oldPath = getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    EXPECT_FALSE(OpenInDesktopBrowser("ftp://h/x"));
    EXPECT_FALSE(OpenInDesktopBrowser("http://h/\nx"));
    const std::string url = "http://h/a b;touch '" + (dir / "pwned").string() + "'&c=$(id)";
    EXPECT_TRUE(OpenInDesktopBrowser(url));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", saved.c_str(), 1);
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + url);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    fs::remove_all(dir);
}

// A burst of addresses starts one opener at a time and a few a minute; the
// rest are dropped with a single log line.
TEST_F(ControllersTest, DesktopOpeningsAreBounded) {
    testsupport::FakeOpener opener;
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    clock.Advance(kOpeningWindowSeconds);  // openings of earlier tests are a minute old
    std::vector<std::string> lines;
    plat::LogSink previous = plat::SetLogSink(
        [&](plat::LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    auto open = [](const std::string& u) { return OpenInDesktopBrowser("https://h/" + u); };

    opener.Hold(true);
    int started = 0;
    for (int i = 0; i < 300; ++i) started += open(std::to_string(i));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(opener.Opened(1), std::vector<std::string>{"https://h/0"});
    // The refusals make one line at once; the rest are counted for the next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("addresses not opened: "), std::string::npos) << lines[0];
    EXPECT_NE(lines.front().find("\"https://h/1\" (one opening at a time)"), std::string::npos)
        << lines[0];
    // An opener that does not end (a browser started in the foreground)
    // stops holding the next one after a while.
    clock.Advance(kOpenerBusySeconds - 0.5);
    EXPECT_FALSE(open("early"));
    clock.Advance(0.5);
    EXPECT_TRUE(open("late"));
    opener.Hold(false);
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    // Within the minute only kMaxOpeningsPerWindow openings, even one by one.
    std::vector<std::string> expected = {"https://h/0", "https://h/late"};
    for (size_t i = 2; i < kMaxOpeningsPerWindow; ++i) {
        EXPECT_TRUE(open("more" + std::to_string(i)));
        expected.push_back("https://h/more" + std::to_string(i));
        ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    }
    EXPECT_FALSE(open("over"));
    clock.Advance(kOpeningWindowSeconds - kOpenerBusySeconds);
    EXPECT_TRUE(open("next minute"));
    expected.push_back("https://h/next minute");
    EXPECT_EQ(opener.Opened(expected.size()), expected);
    // At most one line a second, with the count since the last ("over" waits
    // for the next).
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("addresses not opened: 299 in 9.5 s"), std::string::npos) << lines[1];
    plat::SetLogSink(previous);
}

// A desktop whose opener stays in the foreground: each one is counted until
// it ends, so however long the app keeps asking, no more than
// kMaxOpenersRunning are ever running; once they end, openings go on.
TEST_F(ControllersTest, OpenersThatNeverEndDoNotPileUp) {
    testsupport::FakeOpener opener;
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    clock.Advance(kOpeningWindowSeconds);
    opener.Hold(true);
    int started = 0, most = 0;
    for (int i = 0; i < 40; ++i) {  // ten minutes of an address every 15 s
        started += OpenInDesktopBrowser("https://h/" + std::to_string(i));
        most = std::max(most, DesktopOpenersRunning());
        clock.Advance(15);
    }
    EXPECT_EQ(started, kMaxOpenersRunning);
    EXPECT_EQ(most, kMaxOpenersRunning);
    auto opened = opener.Opened(size_t(kMaxOpenersRunning));  // the two run side by side
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://h/0", "https://h/1"}));
    opener.Hold(false);
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
    EXPECT_TRUE(OpenInDesktopBrowser("https://h/after"));
    ASSERT_TRUE(testsupport::FakeOpener::WaitUntilIdle());
}

// Addresses pushed from outside for the whole run: only the last few are
// kept, and a burst of refused ones makes one log line a second.
TEST_F(ControllersTest, OpenedAddressesAndRefusalsStayBounded) {
    Application& app = Application::sharedApplication();
    app.resetForTesting();
    app.setURLOpener([](const std::string&) { return true; });
    const std::string page(4000, 'a');
    for (int i = 0; i < 10000; ++i) app.openURL("https://h/" + std::to_string(i) + "/" + page);
    EXPECT_EQ(app.openedURLCount(), 10000u);
    EXPECT_LE(app.openedURLs().size(), Application::kKeptOpenedURLs);
    ASSERT_FALSE(app.openedURLs().empty());
    EXPECT_EQ(app.openedURLs().back(), "https://h/9999/" + page);

    std::vector<std::string> lines;
    plat::LogSink previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view m) {
            if (tag == "ui") lines.emplace_back(m);
        });
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(app.openURL(i % 2 ? "ftp://h/" + std::to_string(i) : "javascript:" + page));
    EXPECT_LE(lines.size(), 1u);
    clock.Advance(1.5);
    EXPECT_FALSE(app.openURL("file:///last"));
    plat::SetLogSink(previous);
    ASSERT_GE(lines.size(), 1u);
    ASSERT_LE(lines.size(), 2u);
    // The lines count every refusal: the first alone (when it was written at
    // once), then the rest with the last.
    const std::string& last = lines.back();
    const bool counted =
        last.find("addresses not opened: 1001 in") != std::string::npos ||
        (lines.size() == 2 && last.find("addresses not opened: 1000 in") != std::string::npos);
    EXPECT_TRUE(counted) << last;
    EXPECT_NE(last.find("\"file:///last\" (not a web address)"), std::string::npos) << last;
    app.resetForTesting();
}

// What the browser is given must read as what it is: no control characters
// (C1 included), none of the marks that reorder the text around them, nothing
// invisible and no space but the plain one.
TEST(WebAddresses, HiddenControlsAreRefusedAndTheHostIsParsed) {
    struct Case {
        std::string url;
        bool web;
        std::optional<std::string> host;
    } cases[] = {
        {"https://h/caf\xc3\xa9/\xe4\xb8\xad", true, "h"},
        {"https://h/a%E2%80%AEb", true, "h"},                // escaped: shown as written
        {"https://h/\xc2\x85x", false, {}},                  // NEL (C1)
        {"https://h/\xc2\x9b\x33\x31m", false, {}},          // CSI (C1), then "31m"
        {"https://h/\xc2\x80", false, {}},                   // first C1
        {"https://h/\xe2\x80\xaegpj.exe", false, {}},        // right-to-left override
        {"https://h/\xe2\x80\xaa", false, {}},               // left-to-right embedding
        {"https://h/\xe2\x80\x8f", false, {}},               // right-to-left mark
        {"https://h/\xe2\x80\x8e", false, {}},               // left-to-right mark
        {"https://h/\xe2\x81\xa6x\xe2\x81\xa9", false, {}},  // isolates
        {"https://h/\xd8\x9c", false, {}},                   // Arabic letter mark
        // Invisible: nothing shows where they stand.
        {"https://h\xe2\x80\x8b.example/", false, {}},  // zero-width space
        {"https://h/\xe2\x80\x8c", false, {}},          // zero-width non-joiner
        {"https://h/\xe2\x80\x8d", false, {}},          // zero-width joiner
        {"https://h/\xe2\x81\xa0", false, {}},          // word joiner
        {"https://h/\xe2\x81\xa4", false, {}},          // invisible plus
        {"https://h/\xef\xbb\xbf", false, {}},          // zero-width no-break space
        {"https://h/\xe2\x80\xa8", false, {}},          // line separator
        {"https://h/\xe2\x80\xa9", false, {}},          // paragraph separator
        {"https://h/\xc2\xad", false, {}},              // soft hyphen
        {"https://h/\xe1\xa0\x8e", false, {}},          // Mongolian vowel separator
        {"https://h/\xf3\xa0\x80\x81", false, {}},      // language tag
        {"https://h/\xc0\xaf", false, {}},              // overlong '/'
        {"https://h/\xed\xa0\x80", false, {}},          // a surrogate
        {"https://h/\xff", false, {}},
        {"https://h/\xe4\xb8", false, {}},  // cut short
        {"https://Store.Example:443/p?q#f", true, "store.example"},
        {"https://store.example.evil.example/", true, "store.example.evil.example"},
        {"https://store.example@evil.example/", true, {}},
        {"https://store.example:1@evil.example/", true, {}},
        {"https://store.example\\@evil.example/", true, {}},
        {"https://store.example:x/", true, {}},
        {"https://[::1]:8080/", true, "[::1]"},
        {"https://h?q", true, "h"},
        {"https:///x", true, {}},
        {"ftp://h/", false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
        EXPECT_EQ(WebAddressHost(c.url), c.host) << c.url;
    }
    // Invisible or blank, each in a path and in a host name.
    const std::pair<const char*, const char*> hidden[] = {
        {"\xcd\x8f", "U+034F combining grapheme joiner"},
        {"\xe3\x85\xa4", "U+3164 Hangul filler"},
        {"\xef\xbe\xa0", "U+FFA0 halfwidth Hangul filler"},
        {"\xef\xb8\x8f", "U+FE0F variation selector 16"},
        {"\xf3\xa0\x84\x80", "U+E0100 variation selector 17"},
        {"\xf0\x9d\x85\xb3", "U+1D173 musical begin beam"},
        {"\xef\xbf\xb9", "U+FFF9 interlinear annotation anchor"},
        {"\xc2\xa0", "U+00A0 no-break space"},
        {"\xe2\x80\x8a", "U+200A hair space"},
        {"\xe2\x80\xaf", "U+202F narrow no-break space"},
        {"\xe3\x80\x80", "U+3000 ideographic space"},
    };
    for (const auto& [bytes, name] : hidden) {
        for (const std::string& url : {std::string("https://h/a") + bytes + "b",
                                       std::string("https://h") + bytes + ".example/"}) {
            EXPECT_FALSE(IsWebAddress(url)) << name << " in " << url;
            EXPECT_EQ(WebAddressHost(url), std::nullopt) << name << " in " << url;
        }
    }
    // What shows stays: letters of any script, the plain space.
    for (const char* url : {"https://h/a b", "https://\xe4\xb8\xad.example/\xc3\xa9",
                            "https://h/\xe2\x80\x94\xe3\x80\x82"}) {
        EXPECT_TRUE(IsWebAddress(url)) << url;
    }
}
