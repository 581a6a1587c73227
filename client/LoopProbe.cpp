#include "client/LoopProbe.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/RUXOAppDelegate.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/HeapReturn.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "room/views/CrossingLines.h"

namespace client {
namespace {

constexpr double kWatchSeconds = 20, kWatchInterval = 0.05;

// The page's newest line: "1 text" when it shows whole in the page's view,
// "0 text" when not, followed by a tab and the text of the lowest line
// that does (when there is one), "" with no line. A line scrolled into
// view may be newest for less than one look: the line after it, come just
// after the scroll, is not in view yet.
constexpr const char* kNewestLine =
    "(function(){var l=document.getElementById('list');var e=l&&l.lastElementChild;"
    "if(!e)return '';var h=window.innerHeight;"
    "function t(x){return x.textContent.replace(/\\s+/g,' ').slice(0,60)}"
    "function whole(x){var r=x.getBoundingClientRect();return r.top>=-1&&r.bottom<=h+1}"
    "if(whole(e))return '1 '+t(e);"
    "for(var c=e.previousElementSibling,n=0;c&&n<100;c=c.previousElementSibling,++n)"
    "if(c.getBoundingClientRect().bottom<=h+1)return '0 '+t(e)+(whole(c)?'\\t'+t(c):'');"
    "return '0 '+t(e)})()";

double Monotonic() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Probe {
    RUXOAppDelegate* app = nullptr;
    std::string watchPath;
    FILE* out = nullptr;
    plat::RunLoop::TimerId watchTimer = 0;
    double watchEnd = 0;
    bool inFlight = false;
    std::shared_ptr<std::string> last = std::make_shared<std::string>();

    room::RUXOVideoChatViewController* room() const {
        auto* root = app->viewController.get();
        auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
        return adapter ? adapter->room() : nullptr;
    }
    ui::WebView* chatPage() const {
        auto* r = room();
        return r ? r->chatWebView.get() : nullptr;
    }
    // Flying, song and dare lines crossing the room now.
    size_t linesInFlight() const {
        auto* r = room();
        auto* lines = r ? r->crossingLines() : nullptr;
        return lines ? lines->inFlight() : 0;
    }

    void second() {
        auto& loop = plat::RunLoop::Main();
        std::fprintf(
            out, "stat %.3f %.1f %llu %zu %zu\n", Monotonic(), 1000 * loop.TakeWorstTimerLateness(),
            static_cast<unsigned long long>(loop.WakeCount()), loop.TimerCount(), linesInFlight());
        // The allocator's heaps: in use, free within them (the top's free
        // part among it) and mapped apart, in MB; the returns of freed
        // memory so far, the longest main-loop turn of them, in ms, and
        // whether one is going on; and how long this read of the heaps
        // held the loop, in ms. The read walks every free block of every
        // heap (tens of ms after a flood): the program itself never makes
        // it, the probe only when the bench asks for it, and the gaps of
        // the stat lines include it.
        const double readStart = Monotonic();
        const struct mallinfo2 heap = mallinfo2();
        const double readMs = 1000 * (Monotonic() - readStart);
        constexpr double kMB = 1 << 20;
        std::fprintf(out, "heap %.3f %.1f %.1f %.1f %.1f %d %.1f %d %.1f\n", Monotonic(),
                     heap.uordblks / kMB, heap.fordblks / kMB, heap.keepcost / kMB,
                     heap.hblkhd / kMB, plat::HeapReturn::Returns(),
                     1000 * plat::HeapReturn::LongestTurnSeconds(),
                     plat::HeapReturn::Returning() ? 1 : 0, readMs);
        std::fflush(out);
        if (!watchTimer && access(watchPath.c_str(), F_OK) == 0) {
            unlink(watchPath.c_str());
            watchEnd = Monotonic() + kWatchSeconds;
            watchTimer = loop.AddTimer(kWatchInterval, true, [this] { look(); });
        }
    }

    void look() {
        if (Monotonic() > watchEnd) {
            plat::RunLoop::Main().CancelTimer(watchTimer);
            watchTimer = 0;
            return;
        }
        ui::WebView* page = chatPage();
        if (!page || inFlight) return;
        inFlight = true;
        page->probeJavaScript(kNewestLine, [this](std::optional<std::string> answer) {
            inFlight = false;
            if (!answer || *answer == *last) return;
            *last = *answer;
            std::fprintf(out, "line %.3f %s\n", Monotonic(), answer->c_str());
            std::fflush(out);
        });
    }
};

}  // namespace

void StartLoopProbe(RUXOAppDelegate& app) {
    const char* path = std::getenv("SHOWROOM_LOOP_STATS");
    if (!path || !*path) return;
    static Probe probe;  // lives for the whole run: answers may come late
    probe.out = std::fopen(path, "a");
    if (!probe.out) return;
    probe.app = &app;
    probe.watchPath = std::string(path) + ".watch";
    plat::RunLoop::Main().AddTimer(1.0, true, [] { probe.second(); });
}

}  // namespace client
