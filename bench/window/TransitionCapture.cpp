// Screen transitions as a person sees them. The client runs in its desktop
// window on an X server of its own (1024 x 768) against the demo service; it
// is driven by clicks and keys sent through the server (XTest), and a second
// connection reads the whole display about 30 times a second. For each step
// the tool counts the pictures in between: pictures captured after the click
// and before the step's end that differ both from the picture before the
// click and from the settled picture, inside the region the step changes.
//
//   transition_capture [--frames DIR] [--fps N]
//
// --frames DIR writes, per step, the picture before, the settled one and
// every picture in between as PNGs (step-NN-name-...png) to look at.
//
// Steps: the login dialog opened from the left menu's user panel, the
// registration page pushed in it, its back button, the dialog's close button,
// a room opened from the hall (it slides in), the gift count popover opened
// and closed by a choice, the room's store dialog (as the chat page's buy
// link opens it) and its close button, and the room left with Escape.
//
// In the room, the video and what moves by itself (gift layer, chat pages,
// marquee, loudspeaker strip, flying lines) is hidden while the popover and
// the store dialog are measured, so the pictures change only by the step.
// Outside the room the region of a step leaves out the hall's task icon,
// which bounces by itself.
//
// Usual figures: a step that switches at once shows 0 pictures in between;
// a 0.35-0.4 s transition about 8-11 at 30 pictures a second (fewer when
// the machine is loaded: each line says the rate it got).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DemoClient.h"
#include "DisplayRecorder.h"
#include "accounts/RUXOLoginViewController.h"
#include "app/DialogNavigationController.h"
#include "app/LeftMenuViewController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "app/RUXOViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "platform/audio/OutputDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDisplay.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/WebEngine.h"
#include "room/ChatWebViewManager.h"
#include "room/views/LineViews.h"
#include "room/views/OptionsTableViewController.h"
#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tools/demo-service/DemoStack.h"

namespace {

namespace fs = std::filesystem;

struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // display pixels, x1 and y1 excluded
    int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

// Share of the region's pixels whose colour channels differ by more than
// `tolerance` (so noise-free text carets and dithering do not count much).
double Differing(const Picture& a, const Picture& b, int width, const Area& r,
                 int tolerance = 6) {
    if (a.px.size() != b.px.size() || r.area() == 0) return 1;
    size_t n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const uint32_t p = a.px[i], q = b.px[i];
            if (p == q) continue;
            for (int s = 0; s < 24; s += 8)
                if (std::abs(int((p >> s) & 0xff) - int((q >> s) & 0xff)) > tolerance) {
                    ++n;
                    break;
                }
        }
    return double(n) / double(r.area());
}

// A picture differs when more than this share of the region changed.
constexpr double kChanged = 0.002;

bool WritePicture(const Picture& p, int width, int height, const std::string& path) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < p.px.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(p.px[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(p.px[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(p.px[i]);
        rgba[i * 4 + 3] = 255;
    }
    auto img = gfx::Image::Create(width, height, std::move(rgba));
    return img && img->WritePNG(path);
}

struct StepResult {
    std::string name;
    int between = 0;               // pictures in between
    int pictures = 0;              // pictures after the click
    double first = -1, last = -1;  // seconds after the click of the first and last in between
    double settled = -1;           // seconds after the click when the settled picture first showed
    double fps = 0;
    bool done = false;  // the step reached its end state
};

class Capture {
  public:
    Capture(RUXOAppDelegate& app, ui::WindowDisplay& window, XInputDriver& x,
            DisplayRecorder& recorder, unsigned long win, std::string framesDir)
        : app_(app),
          window_(window),
          x_(x),
          rec_(recorder),
          win_(win),
          framesDir_(std::move(framesDir)) {
        recorder.windowOrigin(win, winX_, winY_);
    }

    // The display region showing `v` (in the app window's points), grown by
    // `margin` points on each side, clipped to the display.
    Area regionOf(ui::View* v, double margin = 0) {
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        return regionOfRect(ui::Rect(r.origin.x - margin, r.origin.y - margin,
                                     r.size.width + 2 * margin, r.size.height + 2 * margin));
    }
    Area regionOfRect(const ui::Rect& r) {
        const ui::Letterbox box = window_.letterbox();
        Area g;
        g.x0 = std::clamp(int(winX_ + box.x + r.origin.x * box.scale), 0, rec_.width());
        g.y0 = std::clamp(int(winY_ + box.y + r.origin.y * box.scale), 0, rec_.height());
        g.x1 = std::clamp(int(winX_ + box.x + r.MaxX() * box.scale + 0.999), 0, rec_.width());
        g.y1 = std::clamp(int(winY_ + box.y + r.MaxY() * box.scale + 0.999), 0, rec_.height());
        return g;
    }
    // Whether a tap at the middle of `v` reaches it (no cover over it).
    bool reachable(ui::View* v) {
        app_.window()->layoutIfNeeded();
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        ui::View* hit = app_.window()->hitTest({r.MidX(), r.MidY()});
        while (hit && hit != v) hit = hit->superview();
        return hit != nullptr;
    }
    // At the window pixel at the middle of a view, once a tap there reaches it.
    void click(ui::View* v) {
        if (!plat::RunLoop::Main().RunUntil([&] { return reachable(v); }, 10))
            std::printf("(a tap at the middle of the view does not reach it)\n");
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        const ui::Letterbox box = window_.letterbox();
        x_.Click(win_, int(box.x + r.MidX() * box.scale), int(box.y + r.MidY() * box.scale));
    }
    bool runUntil(const std::function<bool()>& cond, double seconds) {
        x_.Sync();
        return plat::RunLoop::Main().RunUntil(cond, seconds);
    }
    void runFor(double seconds) { plat::RunLoop::Main().RunFor(seconds); }

    // One step: records from a little before `act` until the end state holds
    // and the pictures have been still for a while, then counts. `region` is
    // asked after the step ended (the region of what the step showed), unless
    // one is given.
    StepResult step(const std::string& name, const std::function<void()>& act,
                    const std::function<bool()>& ended, const std::function<Area()>& region) {
        StepResult res;
        res.name = name;
        // The window shows the present state before the first picture.
        runFor(0.4);
        rec_.begin();
        runFor(0.25);
        const double clicked = DisplayRecorder::now();
        act();
        res.done = runUntil(ended, 10);
        // Every transition and the window's drawing of its end.
        runUntil([] { return ui::RunningTransitionCount() == 0; }, 5);
        runFor(1.2);
        std::vector<Picture> pics = rec_.end();
        res.fps = DisplayRecorder::rate(pics);
        const Area r = region();
        if (!res.done || pics.size() < 3 || r.area() == 0) {
            report(res, r);
            return res;
        }
        // The picture before: the last one taken before the click.
        size_t b = 0;
        while (b + 1 < pics.size() && pics[b + 1].t < clicked) ++b;
        const Picture& before = pics[b];
        // The settled picture: the first of the last run of still pictures
        // (the window may still draw late details after the step).
        size_t a = pics.size() - 1;
        while (a > b + 1 && Differing(pics[a - 1], pics[a], rec_.width(), r) <= kChanged) --a;
        const Picture& after = pics[a];
        res.settled = after.t - clicked;
        std::vector<size_t> between;
        for (size_t i = b + 1; i < a; ++i) {
            ++res.pictures;
            if (Differing(pics[i], before, rec_.width(), r) > kChanged &&
                Differing(pics[i], after, rec_.width(), r) > kChanged) {
                between.push_back(i);
                if (res.first < 0) res.first = pics[i].t - clicked;
                res.last = pics[i].t - clicked;
            }
        }
        res.between = int(between.size());
        if (!framesDir_.empty()) {
            char prefix[64];
            std::snprintf(prefix, sizeof prefix, "step-%02d-", ++stepNumber_);
            const std::string base = framesDir_ + "/" + prefix + name;
            WritePicture(before, rec_.width(), rec_.height(), base + "-before.png");
            WritePicture(after, rec_.width(), rec_.height(), base + "-settled.png");
            int k = 0;
            for (size_t i : between) {
                char n[32];
                std::snprintf(n, sizeof n, "-between-%02d.png", ++k);
                WritePicture(pics[i], rec_.width(), rec_.height(), base + n);
            }
        }
        report(res, r);
        return res;
    }

  private:
    void report(const StepResult& s, const Area& r) {
        if (!s.done) {
            std::printf("%-28s did not reach its end state\n", s.name.c_str());
        } else {
            std::printf("%-28s %3d in between", s.name.c_str(), s.between);
            if (s.between > 0) std::printf(" (%.2f-%.2f s after the click)", s.first, s.last);
            std::printf(
                "; settled %.2f s after the click; %d pictures, %.1f a second;"
                " region %dx%d at %d,%d\n",
                s.settled, s.pictures, s.fps, r.x1 - r.x0, r.y1 - r.y0, r.x0, r.y0);
        }
        std::fflush(stdout);
    }

    RUXOAppDelegate& app_;
    ui::WindowDisplay& window_;
    XInputDriver& x_;
    DisplayRecorder& rec_;
    unsigned long win_;
    std::string framesDir_;
    int winX_ = 0, winY_ = 0;
    int stepNumber_ = 0;
};

RUXORoomsViewController* Hall(RUXOAppDelegate& app) {
    auto* root = app.viewController.get();
    return root && root->ruxoVCMgr ? dynamic_cast<RUXORoomsViewController*>(
                                         root->ruxoVCMgr->getSubViewController("RUXORooms"))
                                   : nullptr;
}

room::RUXOVideoChatViewController* Room(RUXOAppDelegate& app) {
    auto* root = app.viewController.get();
    auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
    return adapter ? adapter->room() : nullptr;
}

// The room's top bar left of the hall's task icon, which bounces by itself:
// what a room sliding in or out shows moving, with nothing else moving there.
const ui::Rect kRoomTopBar(0, 20, 740, 64);

// Hides what moves by itself in the room, so that its pictures change only
// by what a step does.
void QuietRoom(room::RUXOVideoChatViewController* r) {
    auto hide = [](ui::View* v) {
        if (v) v->setHidden(true);
    };
    hide(r->videoView.get());
    hide(r->giftBgView.get());
    hide(r->giftStarImageView.get());
    hide(r->labaView.get());
    hide(r->chatWebView.get());
    hide(r->chatPrivateWebView.get());
    // Lines keep flying in from the right edge as the show sends them: each
    // is hidden as soon as it starts, well before it reaches a step's region.
    std::weak_ptr<ui::View> pane = r->rightRoom;
    plat::RunLoop::Main().AddTimer(0.01, true, [pane] {
        if (auto p = pane.lock())
            for (auto& v : p->subviews())
                if (dynamic_cast<room::LineView*>(v.get())) v->setHidden(true);
    });
    if (r->marqueeViewParent) hide(r->marqueeViewParent.get());
    if (r->marqueeView) r->marqueeView->stopAll();
}

}  // namespace

int main(int argc, char** argv) {
    std::string framesDir;
    double fps = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            framesDir = argv[++i];
        } else if (a == "--fps" && i + 1 < argc) {
            fps = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: transition_capture [--frames DIR] [--fps N]\n");
            return 2;
        }
    }
    if (fps <= 0 || fps > 120) fps = 30;
    if (!framesDir.empty()) fs::create_directories(framesDir);

    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // What the app saves stays in a folder of this run.
    std::string home = (fs::temp_directory_path() / "transition-capture-XXXXXX").string();
    if (!mkdtemp(home.data())) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    plat::gl::ChooseRasterThreads();
    plat::audio::ChooseOutputDriver();
    ui::ChooseWebEngineEnvironment();
    client::KeepFrameBuffersInTheHeap();

    // Always an X server of its own, at the tablet's size.
    XvfbServer xvfb(1024, 768);
    if (!xvfb.Start()) {
        std::fprintf(stderr, "no Xvfb: %s\n", xvfb.Log().c_str());
        return 1;
    }
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    plat::RunLoop::Main().BindToCurrentThread();
    plat::Bundle::Main().SetDataDirectory(home + "/data");
    plat::Bundle::Main().SetCachesDirectory(home + "/caches");
    DemoClient client;
    if (!client.Launch()) return 1;
    RUXOAppDelegate& app = client.app;
    auto& window = client.window;
    XInputDriver x(xvfb.Display());
    DisplayRecorder recorder(xvfb.Display(), fps);
    const unsigned long win = x.Connected() ? x.FindWindow("Showroom") : 0;
    if (!window || !win || !recorder.ok()) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    auto& loop = plat::RunLoop::Main();
    auto* root = app.viewController.get();
    auto* hall = Hall(app);
    if (!hall || !loop.RunUntil([&] { return !hall->arrOfRoomList.empty(); }, 20)) {
        std::fprintf(stderr, "no room list\n");
        return 1;
    }
    loop.RunUntil([] { return ui::PendingRemoteImages() == 0; }, 20);
    Capture cap(app, *window, x, recorder, win, framesDir);
    // The banner pages by itself: closed first, as a person may.
    if (hall->activityView && hall->activityView->closeButton &&
        hall->activityView->closeButton->window()) {
        cap.click(hall->activityView->closeButton.get());
        cap.runFor(1.0);
    }
    std::printf("%.0fx%.0f window on a %dx%d display, %.0f pictures a second asked\n",
                double(window->letterbox().scale * 1024), double(window->letterbox().scale * 768),
                recorder.width(), recorder.height(), fps);

    std::vector<StepResult> results;
    auto dialog = [] { return DialogNavigationController::currentShowingDialog(); };
    Area dialogRegion;
    auto keepDialogRegion = [&] {
        if (auto* d = dialog())
            dialogRegion =
                cap.regionOf(d->view()->superview() ? d->view()->superview() : d->view());
        return dialogRegion;
    };

    // The login dialog from the left menu's user panel.
    results.push_back(cap.step(
        "login dialog opens", [&] { cap.click(root->leftMenuVC->viewUser.get()); },
        [&] { return dialog() && dialog()->view()->window(); }, keepDialogRegion));
    auto* login =
        dialog() ? dynamic_cast<RUXOLoginViewController*>(dialog()->topViewController()) : nullptr;
    if (login) {
        results.push_back(cap.step(
            "registration pushed", [&] { cap.click(login->registerButton.get()); },
            [&] { return dialog() && dialog()->viewControllers().size() == 2; },
            [&] { return dialogRegion; }));
        results.push_back(cap.step(
            "back button",
            [&] {
                if (auto* b = dialog()->navigationBar()->leftItemView()) cap.click(b);
            },
            [&] { return dialog() && dialog()->viewControllers().size() == 1; },
            [&] { return dialogRegion; }));
        results.push_back(cap.step(
            "close button",
            [&] {
                if (auto* b = dialog()->navigationBar()->rightItemView()) cap.click(b);
            },
            [&] { return !dialog() && !root->leftMenuVC->presentedViewController(); },
            [&] { return dialogRegion; }));
    }

    // A room from the hall: it slides in over everything. Its top bar is the
    // region (below it the video and the loading cover move by themselves).
    auto* row = hall->_mainTableView->visibleCells().empty()
                    ? nullptr
                    : dynamic_cast<RoomTableViewCell*>(hall->_mainTableView->visibleCells().at(0));
    if (row && !row->tiles.empty()) {
        results.push_back(cap.step(
            "room slides in", [&] { cap.click(row->tiles[0].get()); },
            [&] { return Room(app) != nullptr; }, [&] { return cap.regionOfRect(kRoomTopBar); }));
    }
    auto* r = Room(app);
    if (r) {
        // Settled: video shown, then what moves by itself hidden.
        cap.runUntil([&] { return r->videoView && r->videoView->framesShown() > 0; }, 20);
        cap.runFor(1.0);
        QuietRoom(r);
        Area popoverRegion;
        results.push_back(cap.step(
            "gift count popover opens", [&] { cap.click(r->giftBtCount.get()); },
            [&] { return r->popoverOpen(); },
            [&] {
                if (r->curPopover && r->curPopover->frameView())
                    popoverRegion = cap.regionOf(r->curPopover->frameView(), 2);
                return popoverRegion;
            }));
        auto* list = r->curPopover ? dynamic_cast<room::OptionsTableViewController*>(
                                         r->curPopover->contentViewController().get())
                                   : nullptr;
        if (list && list->tableView() && list->tableView()->visibleCells().size() > 2) {
            ui::View* choice = list->tableView()->visibleCells().at(2);
            results.push_back(cap.step(
                "popover closes on a choice", [&] { cap.click(choice); },
                [&] { return !r->popoverOpen(); }, [&] { return popoverRegion; }));
        }
        // The store dialog, as the chat page's buy link opens it.
        results.push_back(cap.step(
            "store dialog opens",
            [&] { loop.Post([r] { r->onEventClicked(room::ChatWebViewManager::kEventBuyProp); }); },
            [&] { return dialog() && dialog()->view()->window(); }, keepDialogRegion));
        if (dialog()) {
            results.push_back(cap.step(
                "store dialog closes",
                [&] {
                    if (auto* b = dialog()->navigationBar()->rightItemView()) cap.click(b);
                },
                [&] { return !dialog() && !r->presentedViewController(); },
                [&] { return dialogRegion; }));
        }
        results.push_back(cap.step(
            "room slides out (Escape)", [&] { x.Key("Escape"); },
            [&] { return root->videoChatVC == nullptr; },
            [&] { return cap.regionOfRect(kRoomTopBar); }));
    }

    int failed = 0;
    for (auto& s : results) failed += !s.done;
    std::printf("%zu steps, %d did not reach their end\n", results.size(), failed);

    client.Close();
    std::error_code ec;
    fs::remove_all(home, ec);
    return failed ? 1 : 0;
}
