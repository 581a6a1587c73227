/*
 * Counts work in flight, in total and by kind, in process-wide atomics that tokens raise when made
 * and lower when destroyed. The change that brings the total to zero wakes the main loop, which
 * holds virtual time still until then. For a block that waits, Enter takes its share off the
 * count, and Wake or else Leave puts it back.
 */
#include "platform/foundation/PendingWork.h"

#include <atomic>

#include "platform/foundation/RunLoop.h"

namespace plat {
namespace {

constexpr size_t kKinds = static_cast<size_t>(PendingKind::Count_);

std::atomic<long> total{0};
std::array<std::atomic<long>, kKinds> byKind{};

thread_local bool inCountedBlock = false;

}  // namespace

// Reaching zero takes the main loop's lock inside Wake, so the caller must not hold that lock.
void PendingWork::Add(PendingKind kind, int delta) {
    byKind[static_cast<size_t>(kind)].fetch_add(delta);
    // The main loop may be waiting for the last piece to end.
    if (total.fetch_add(delta) + delta == 0) RunLoop::Main().Wake();
}

size_t PendingWork::Count() {
    long n = total.load();
    return n > 0 ? static_cast<size_t>(n) : 0;
}

std::string PendingWork::Describe() {
    static const char* const names[kKinds] = {"queued or running blocks", "HTTP exchanges",
                                              "downloads", "WebSocket opens or closes", "other"};
    std::string out;
    for (size_t i = 0; i < kKinds; ++i) {
        long n = byKind[i].load();
        if (n == 0) continue;
        if (!out.empty()) out += ", ";
        out += std::to_string(n) + " " + names[i];
    }
    return out.empty() ? "nothing" : out;
}

PendingWork::PendingWork(PendingKind kind) : kind_(kind) {
    Add(kind_, 1);
}

PendingWork::~PendingWork() {
    if (held_) Add(kind_, -1);
}

PendingWork::PendingWork(PendingWork&& other) noexcept : kind_(other.kind_), held_(other.held_) {
    // The share moves without touching the counts; the emptied token's destructor subtracts
    // nothing.
    other.held_ = false;
}

PendingWork& PendingWork::operator=(PendingWork&& other) noexcept {
    if (this != &other) {
        if (held_) Add(kind_, -1);
        kind_ = other.kind_;
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

void MainLoopWait::Enter() {
    if (!inCountedBlock) return;
    inCountedBlock = false;
    took_ = true;
    released_ = true;
    PendingWork::Add(PendingKind::Block, -1);
}

void MainLoopWait::Wake() {
    // A second Wake before Leave adds nothing: the share returns once.
    if (!released_) return;
    released_ = false;
    PendingWork::Add(PendingKind::Block, 1);
}

void MainLoopWait::Leave() {
    Wake();  // no wake came (a spurious or timed-out wait): count again now
    // Wake may have run on another thread, where this thread's mark is out of reach, so the waiter
    // restores it here.
    if (took_) {
        took_ = false;
        inCountedBlock = true;
    }
}

bool MainLoopWait::InCountedBlock() {
    return inCountedBlock;
}

void MainLoopWait::SetInCountedBlock(bool counted) {
    inCountedBlock = counted;
}

}  // namespace plat
