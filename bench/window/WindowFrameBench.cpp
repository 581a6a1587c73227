// Frame times of the client in its desktop window at 1024 x 768, on the demo
// service: the hall scrolling, and a room with its video and gift animations
// (the engine on the software GL). A frame lasts from a change (a scroll step;
// in the room, whatever the loop ran) until the window has drawn the tree
// again; the window draws on a 60 Hz timer, so 60 frames per second is the
// most there is.
//
//   window_bench [seconds per case]
//
// Uses DISPLAY when set, else starts an X server of its own.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DemoClient.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/GiftPlayers.h"
#include "client/RoomScreenAdapter.h"
#include "platform/audio/OutputDriver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDisplay.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/WebEngine.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tools/demo-service/DemoStack.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    std::vector<double> frames;  // seconds
    std::vector<double> draws;   // seconds spent drawing the window
    void print(const char* name, const char* extra = "") {
        if (frames.empty()) return;
        auto ms = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return 1000 * v[std::min(v.size() - 1, size_t(q * double(v.size())))];
        };
        double total = 0, drawn = 0;
        for (double f : frames) total += f;
        for (double d : draws) drawn += d;
        std::printf(
            "%-6s %5zu frames  %6.1f frames/s  frame ms: mean %.2f median %.2f p95 %.2f max %.2f"
            "  (drawing the window: mean %.2f p95 %.2f)%s\n",
            name, frames.size(), double(frames.size()) / total, 1000 * total / frames.size(),
            ms(frames, 0.5), ms(frames, 0.95), ms(frames, 1.0), 1000 * drawn / draws.size(),
            ms(draws, 0.95), extra);
    }
};

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    plat::gl::ChooseRasterThreads();
    plat::audio::ChooseOutputDriver();
    ui::ChooseWebEngineEnvironment();  // the room's chat pages are web views
    XvfbServer xvfb;
    if (!std::getenv("DISPLAY")) {
        if (!xvfb.Start()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb\n");
            return 1;
        }
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
    }
    plat::RunLoop::Main().BindToCurrentThread();
    DemoClient client;
    if (!client.Launch()) return 1;
    RUXOAppDelegate& app = client.app;
    auto& window = client.window;
    auto& loop = plat::RunLoop::Main();
    auto* root = app.viewController.get();
    auto* hall =
        dynamic_cast<RUXORoomsViewController*>(root->ruxoVCMgr->getSubViewController("RUXORooms"));
    if (!loop.RunUntil([&] { return !hall->arrOfRoomList.empty(); }, 20)) {
        std::fprintf(stderr, "no room list\n");
        return 1;
    }
    loop.RunUntil([] { return ui::PendingRemoteImages() == 0; }, 20);
    loop.RunFor(0.5);

    // One frame: from a change to the window showing it. The window draws on
    // its own 60 Hz timer, so a frame lasts at least 1/60 s.
    auto frame = [&](Figures& f, const std::function<void()>& change) {
        const auto start = Clock::now();
        if (change) loop.Post(change);  // as work of the loop, like a drag's events
        const auto drawn = window->framesDrawn() + window->framesUnchanged();
        while (window->framesDrawn() + window->framesUnchanged() == drawn) loop.RunOnce(0.1);
        f.draws.push_back(window->lastDrawSeconds());
        f.frames.push_back(Since(start));
    };

    // The hall, scrolled down and up again by 6 points a frame, as a finger would.
    Figures hallFigures;
    auto* table = hall->_mainTableView.get();
    const double range = std::max(0.0, table->contentSize().height - table->bounds().size.height);
    double step = 6;
    for (auto start = Clock::now(); Since(start) < seconds;)
        frame(hallFigures, [&] {
            ui::Point o = table->contentOffset();
            if (o.y + step > range || o.y + step < 0) step = -step;
            o.y += step;
            table->setContentOffset(o);
        });

    // A live room with its video, chat and gift animations.
    std::shared_ptr<service::UserRoomInfo> chosen;
    for (auto& r : hall->arrOfRoomList)
        if (r && r->isLive()) {
            chosen = r;
            break;
        }
    if (!chosen) {
        std::fprintf(stderr, "no live room\n");
        return 1;
    }
    table->setContentOffset({0, 0});
    root->showVideoChatViewController(*chosen);
    auto* room = dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get())->room();
    if (!loop.RunUntil([&] { return room->videoView && room->videoView->framesShown() > 0; }, 20)) {
        std::fprintf(stderr, "no video\n");
        return 1;
    }
    // From the first gift animation on, frames are counted apart while one plays.
    loop.RunUntil([] { return client::giftPlayCounts().started > 0; }, 20);
    Figures roomFigures, giftFigures;
    const int videoBefore = room->videoView->framesShown();
    const auto roomStart = Clock::now();
    for (auto start = Clock::now(); Since(start) < seconds;) {
        const auto counts = client::giftPlayCounts();
        const bool gift = counts.started > counts.played + counts.failed;
        frame(gift ? giftFigures : roomFigures, nullptr);
    }
    char video[64];
    std::snprintf(video, sizeof video, "  video: %.1f pictures/s",
                  (room->videoView->framesShown() - videoBefore) / Since(roomStart));
    std::printf("1024x768 window, %.0f s per case\n", seconds);
    hallFigures.print("hall");
    roomFigures.print("room", video);
    giftFigures.print("gift", "  (room frames while a gift animation plays)");

    client::LeaveRoom(app);
    client.Close();
    return 0;
}
