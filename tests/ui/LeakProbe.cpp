// A program that leaks on purpose, for the leak check's own test: one object
// from a GLib timeout that the main run loop dispatches, one from a GObject
// signal handler and one from a web engine page's client, called from the
// engine's load signal. Each comes from a function of its own, which the
// leak report must name: a suppression that matched any frame of the
// libraries these callbacks come through would hide them.

#include <gio/gio.h>
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GLibLoopSource.h"
#include "platform/ui/WebEngine.h"

namespace {

struct ProbeObject {
    char bytes[40];
};

// The address is kept only scrambled, so nothing the leak check scans points
// at the object.
volatile uintptr_t g_scrambled = 0;

void Keep(ProbeObject* object) {
    std::memset(object->bytes, 0x5a, sizeof object->bytes);
    g_scrambled = reinterpret_cast<uintptr_t>(object) ^ 0xa5a5a5a5a5a5a5a5u;
}

// Each allocates itself, so its own frame is the allocation's caller.
__attribute__((noinline)) void LeakFromGLibTimeout() {
    Keep(new ProbeObject);
}
__attribute__((noinline)) void LeakFromObjectSignal() {
    Keep(new ProbeObject);
}
__attribute__((noinline)) void LeakFromEngineSignal() {
    Keep(new ProbeObject);
}

struct Probe : ui::WebEnginePage::Client {
    bool timedOut = false, signalled = false, loaded = false, failed = false;
    void enginePolicy(const std::string&, ui::WebNavigationType,
                      std::function<void(bool)> answer) override {
        answer(true);
    }
    void engineLoadStarted() override {}
    void engineLoadFinished() override {
        if (!loaded) LeakFromEngineSignal();
        loaded = true;
    }
    void engineLoadFailed(int, const std::string&) override { failed = true; }
    void engineFrame() override {}
};

}  // namespace

int main() {
    auto& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    loop.SetExternalSource(ui::DefaultGLibSource());
    Probe probe;

    g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            LeakFromGLibTimeout();
            static_cast<Probe*>(data)->timedOut = true;
            return G_SOURCE_REMOVE;
        },
        &probe);
    if (!loop.RunUntil([&] { return probe.timedOut; }, 60)) {
        std::fprintf(stderr, "probe: the GLib timeout never ran\n");
        return 2;
    }

    GCancellable* cancellable = g_cancellable_new();
    g_signal_connect(cancellable, "cancelled", G_CALLBACK(+[](GCancellable*, gpointer data) {
                         LeakFromObjectSignal();
                         static_cast<Probe*>(data)->signalled = true;
                     }),
                     &probe);
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (!probe.signalled) {
        std::fprintf(stderr, "probe: the signal handler never ran\n");
        return 2;
    }

    if (auto page = ui::WebEnginePage::Create(&probe, 64, 64)) {
        page->loadHTML("<p>probe</p>", "http://127.0.0.1/probe.html");
        if (!loop.RunUntil([&] { return probe.loaded || probe.failed; }, 120) || !probe.loaded) {
            std::fprintf(stderr, "probe: the page never loaded\n");
            return 2;
        }
    } else {
        std::fprintf(stderr, "probe: no web engine here\n");
    }
    std::fprintf(stderr, "probe: done\n");
    return 0;
}
