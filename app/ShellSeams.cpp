/*
 * Supplies the replaceable factories through which the shell gets its room screen, payment plugin
 * and account and store screens, together with their defaults. Each accessor returns a reference
 * to one static object, so assigning through it changes what later callers receive, and the
 * matching default function builds a fresh value that can restore it. Most default screens are
 * bare controllers with a title.
 */
#include "app/ShellSeams.h"

VideoChatScreen::Factory& VideoChatScreen::factory() {
    static Factory f = defaultFactory();
    return f;
}

VideoChatScreen::Factory VideoChatScreen::defaultFactory() {
    return [] { return std::make_shared<RecordingVideoChatScreen>(); };
}

void RecordingVideoChatScreen::loadView() {
    RUXOBaseViewController::loadView();
    view()->setBackgroundColor(ui::Color::Black());
    leftButtons_ = std::make_shared<ui::View>(ui::Rect{0, 0, 60, 200});
    leftButtons_->setHidden(true);
    view()->addSubview(leftButtons_);
}

ui::View* RecordingVideoChatScreen::leftRoomBts() {
    // Called for its effect: loadView creates leftButtons_, which is null until then. The screen
    // keeps ownership of the returned view.
    view();
    return leftButtons_.get();
}

UPPayPlugin::Factory& UPPayPlugin::factory() {
    static Factory f = defaultFactory();
    return f;
}

UPPayPlugin::Factory UPPayPlugin::defaultFactory() {
    return [] { return std::make_shared<RecordingUPPayPlugin>(); };
}

namespace {
std::shared_ptr<ui::ViewController> PlainScreen(const std::string& title) {
    auto vc = std::make_shared<RUXOBaseViewController>();
    vc->setTitle(title);
    return vc;
}
}  // namespace

ShellScreens& ShellScreens::shared() {
    static ShellScreens s = defaults();
    return s;
}

ShellScreens ShellScreens::defaults() {
    ShellScreens s;
    s.makeLoginScreen = [](std::function<void()>) {
        return PlainScreen("RUXOLoginViewController");
    };
    s.makeNameCard = [](int) { return PlainScreen("RUXONewNameCardViewController"); };
    s.makeSettings = [](std::function<void()>, std::function<void()>) {
        return PlainScreen("MoreSettingsViewController");
    };
    s.makeAnnouncement = [](const std::string& title, const std::string&) {
        return PlainScreen(title);
    };
    s.makeRoomStore = [](const std::string& title, ui::ViewController*, bool) {
        return PlainScreen(title);
    };
    s.makeTaskList = [] { return PlainScreen("做任务，赢秀币"); };
    s.makeUserSearch = [] { return PlainScreen("搜索"); };
    // The default prompts show nothing and drop their callbacks, so `changed` does not run.
    s.showLoginPrompt = [](ui::View*) {};
    s.showRegisterPanel = [](ui::ViewController*, std::function<void()>) {};
    s.showScreenLoginPrompt = [](ui::ViewController*, ui::View*, std::function<void()>) {};
    return s;
}
