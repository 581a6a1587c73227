// A room of the demo service in the desktop window, quiet and then flooded by
// its chat server at rising rates. For each phase: CPU per second of the
// client and of the web engine's processes, their resident memory at its
// start, a minute in and at the end (a room that holds its memory is flat
// after its first minute), the main loop's worst gap (how late a 10 ms timer
// came at worst) and how many turns came over 50 and over 100 ms late,
// pictures the window drew per second, pictures the chat page sent per
// second, and the chat page's line count and last line.
//
//   room_bench [seconds per phase] [rates...]     (default 30 s; 100 1000 10000)
//
// Uses DISPLAY when set, else starts an X server of its own.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "room/RUXOVideoChatViewController.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tools/demo-service/DemoStack.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Usage {
    double cpu = 0;  // seconds of CPU so far
    double rssMB = 0;
};

// CPU seconds and resident memory of one process, from /proc.
bool ReadProcess(int pid, Usage& u, std::string* comm = nullptr, int* ppid = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    if (comm) *comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string x; rest >> x;) f.push_back(x);
    if (f.size() < 22) return false;
    if (ppid) *ppid = std::atoi(f[1].c_str());
    const double tick = double(sysconf(_SC_CLK_TCK));
    u.cpu = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick;
    u.rssMB = std::atof(f[21].c_str()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return true;
}

// The web engine's processes are this process's children named WPE...
Usage WebProcesses() {
    Usage total;
    DIR* d = opendir("/proc");
    if (!d) return total;
    const int self = getpid();
    while (dirent* e = readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        Usage u;
        std::string comm;
        int ppid = 0;
        if (!ReadProcess(pid, u, &comm, &ppid) || ppid != self || comm.rfind("WPE", 0) != 0)
            continue;
        total.cpu += u.cpu;
        total.rssMB += u.rssMB;
    }
    closedir(d);
    return total;
}

Usage Client() {
    Usage u;
    ReadProcess(getpid(), u);
    return u;
}

std::string ChatLine(int n) {
    return nlohmann::json{{"MsgTag", 10010209},
                          {"sUserId", 1000 + n % 50},
                          {"sNickname", "观众" + std::to_string(n % 50)},
                          {"dUserId", -1},
                          {"chatType", 0},
                          {"contentType", 1},
                          {"content", "第" + std::to_string(n) + "条 [x_01good]"},
                          {"fansListRank", 0}}
        .dump();
}

}  // namespace

int main(int argc, char** argv) {
    client::KeepFrameBuffersInTheHeap();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    std::vector<int> rates;
    for (int i = 2; i < argc; ++i) rates.push_back(std::atoi(argv[i]));
    if (seconds <= 0 || std::any_of(rates.begin(), rates.end(), [](int r) { return r <= 0; })) {
        std::fprintf(stderr, "usage: room_bench [seconds per phase] [lines a second...]\n");
        return 2;
    }
    if (rates.empty()) rates = {100, 1000, 10000};
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    XvfbServer xvfb;
    if (!std::getenv("DISPLAY")) {
        if (!xvfb.Start()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb\n");
            return 1;
        }
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
    }
    plat::RunLoop::Main().BindToCurrentThread();
    plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    gfx::SetResourceDirectories(
        {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
    demo::DemoStack stack(SHOWROOM_FIXTURES_DIR);
    std::string error;
    // A quiet room: the show's own events every few seconds.
    if (!stack.Start(error, 4)) {
        std::fprintf(stderr, "demo service: %s\n", error.c_str());
        return 1;
    }
    client::InstallClient();
    auto& application = ui::Application::sharedApplication();
    RUXOAppDelegate app;
    application.setDelegate(&app);
    app.applicationDidFinishLaunchingWithOptions(&application, {});
    client::AfterLaunch(app);
    app.applicationDidBecomeActive(&application);
    auto window = client::OpenDesktopWindow(app, [] {});
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    auto& loop = plat::RunLoop::Main();
    auto* root = app.viewController.get();
    auto* hall =
        dynamic_cast<RUXORoomsViewController*>(root->ruxoVCMgr->getSubViewController("RUXORooms"));
    if (!loop.RunUntil([&] { return !hall->arrOfRoomList.empty(); }, 20)) {
        std::fprintf(stderr, "no room list\n");
        return 1;
    }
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
    root->showVideoChatViewController(*chosen);
    auto* room = dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get())->room();
    if (!loop.RunUntil([&] { return room->videoView && room->videoView->framesShown() > 0; }, 30)) {
        std::fprintf(stderr, "no video\n");
        return 1;
    }
    loop.RunFor(5);  // past the room's start

    // How late the main loop serves a 10 ms timer.
    double worstGap = 0;
    int over50 = 0, over100 = 0;
    auto lastTick = Clock::now();
    auto tick = loop.AddTimer(0.01, true, [&] {
        const auto now = Clock::now();
        const double late = std::chrono::duration<double>(now - lastTick).count() - 0.01;
        worstGap = std::max(worstGap, late);
        over50 += late > 0.05;
        over100 += late > 0.1;
        lastTick = now;
    });

    std::atomic<int> rate{0};
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread flood([&] {
        auto next = Clock::now();
        double owed = 0;
        while (!done) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            owed += rate.load() / 100.0;
            for (; owed >= 1; owed -= 1) stack.chat().Push(ChatLine(sent++));
        }
    });

    auto pageLines = [&] {
        return room->chatWebView ? room->chatWebView->stringByEvaluatingJavaScriptFromString(
                                       "document.getElementById('list').childElementCount")
                                 : std::string("-");
    };
    auto lastLine = [&] {
        std::string t = room->chatWebView
                            ? room->chatWebView->stringByEvaluatingJavaScriptFromString(
                                  "(function(){var l=document.getElementById('list')"
                                  ".lastElementChild;return l?l.textContent:''})()")
                            : "";
        return t.size() > 48 ? t.substr(0, 48) : t;
    };

    std::printf("room %d, %.0f s per phase; CPU in cores, memory in MB, gap in ms\n",
                chosen->roomId, seconds);
    std::printf("%-12s %7s %7s %7s  %20s %20s  %8s %9s %7s %6s %6s %9s  %s\n", "phase", "client",
                "web", "total", "client MB (1 min)", "web MB (1 min)", "worst gap", ">50/>100",
                "frames/s", "page/s", "lines", "sent/s", "last line");
    auto pagePictures = [&] {
        return room->chatWebView ? room->chatWebView->enginePictureCount() : 0;
    };
    auto phase = [&](const char* name, int linesPerSecond) {
        rate = linesPerSecond;
        const Usage c0 = Client(), w0 = WebProcesses();
        const int sent0 = sent;
        const auto frames0 = window->framesDrawn();
        const int pictures0 = pagePictures();
        worstGap = 0;
        over50 = over100 = 0;
        lastTick = Clock::now();
        const auto start = Clock::now();
        // Memory a minute in: what the phase holds once its first minute is over.
        Usage cMinute, wMinute;
        bool minuteRead = false;
        while (Since(start) < seconds) {
            loop.RunOnce(0.05);
            if (!minuteRead && Since(start) >= 60)
                cMinute = Client(), wMinute = WebProcesses(), minuteRead = true;
        }
        rate = 0;
        const double t = Since(start);
        const Usage c1 = Client(), w1 = WebProcesses();
        if (!minuteRead) cMinute = c1, wMinute = w1;
        const double gap = worstGap;
        const double frames = (window->framesDrawn() - frames0) / t;
        const double pictures = (pagePictures() - pictures0) / t;
        std::printf(
            "%-12s %7.3f %7.3f %7.3f  %4.0f (%5.0f) -> %5.0f  %4.0f (%5.0f) -> %5.0f  "
            "%8.1f %4d/%-4d %7.1f %6.1f %6s %9.0f  %s\n",
            name, (c1.cpu - c0.cpu) / t, (w1.cpu - w0.cpu) / t,
            (c1.cpu - c0.cpu + w1.cpu - w0.cpu) / t, c0.rssMB, cMinute.rssMB, c1.rssMB, w0.rssMB,
            wMinute.rssMB, w1.rssMB, 1000 * gap, over50, over100, frames, pictures,
            pageLines().c_str(), (sent - sent0) / t, lastLine().c_str());
        std::fflush(stdout);
    };
    phase("quiet", 0);
    for (int r : rates) {
        phase((std::to_string(r) + "/s").c_str(), r);
        phase("quiet after", 0);
    }

    done = true;
    flood.join();
    loop.CancelTimer(tick);
    client::LeaveRoom(app);
    application.terminate();
    window.reset();
    application.setDelegate(nullptr);
    loop.Reset();
    stack.Stop();
    return 0;
}
