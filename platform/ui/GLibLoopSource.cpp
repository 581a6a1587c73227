/*
 * Runs GLib's default main context from inside a plat run loop, without a GLib main loop. Each
 * turn calls Prepare, polls, then calls Dispatch; prepared_, priority_ and polls_ carry the state
 * between the two.
 */
#include "platform/ui/GLibLoopSource.h"

#include <glib.h>

#include <vector>

namespace ui {
namespace {

class GLibLoopSource : public plat::RunLoopSource {
  public:
    void Prepare(std::vector<pollfd>& fds, double& timeout) override {
        // Acquired once and then kept. While another thread owns the context, the loop wakes every
        // 4 ms to try again.
        if (!owner_) owner_ = g_main_context_acquire(Context());
        prepared_ = false;
        if (!owner_) {
            timeout = std::min(timeout, kLookSeconds);
            return;
        }
        const bool ready = g_main_context_prepare(Context(), &priority_);
        gint ms = -1;
        int n;
        // The query returns how many entries it needs, so the buffer grows until they fit.
        while ((n = g_main_context_query(Context(), priority_, &ms, polls_.data(),
                                         static_cast<gint>(polls_.size()))) >
               static_cast<int>(polls_.size()))
            polls_.resize(n);
        count_ = n;
        for (int i = 0; i < n; ++i)
            fds.push_back({polls_[i].fd, static_cast<short>(polls_[i].events), 0});
        if (ready)
            timeout = 0;
        else if (ms >= 0)
            timeout = std::min(timeout, ms / 1000.0);
        prepared_ = true;
    }

    bool Dispatch(const pollfd* fds, size_t count) override {
        if (!prepared_) {
            bool any = false;
            // The cap keeps a busy context from holding the loop.
            for (int i = 0; i < 64 && g_main_context_iteration(Context(), FALSE); ++i) any = true;
            return any;
        }
        prepared_ = false;
        // fds must be in the order Prepare pushed them; entries beyond count report no events.
        for (int i = 0; i < count_; ++i)
            polls_[i].revents = i < static_cast<int>(count) ? fds[i].revents : 0;
        if (!g_main_context_check(Context(), priority_, polls_.data(), count_)) return false;
        g_main_context_dispatch(Context());
        return true;
    }

  private:
    static GMainContext* Context() { return g_main_context_default(); }
    static constexpr double kLookSeconds = 0.004;
    bool owner_ = false;
    bool prepared_ = false;
    gint priority_ = 0;
    int count_ = 0;
    std::vector<GPollFD> polls_ = std::vector<GPollFD>(8);
};

}  // namespace

plat::RunLoopSource* DefaultGLibSource() {
    static auto* source = new GLibLoopSource();  // lives for the whole run
    return source;
}

}  // namespace ui
