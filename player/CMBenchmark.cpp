/*
 * Collects call times per key in a fixed set of slots. Begin finds or claims the key's slot and
 * stamps its start, End folds the elapsed ticks into minimum, maximum and total, and GetStat reads
 * them back. A slot whose key is -1 is free, so -1 cannot serve as a key.
 */
#include "player/CMBenchmark.h"

#include "platform/media/PlatSync.h"

namespace {

// Tenths of a millisecond.
uint32_t NowTicks() {
    return PlatTimeMs() * 10;
}

constexpr uint32_t kImplausible = 0xbad0bacf;

}  // namespace

CMBenchmark::CMBenchmark() {
    for (Slot& slot : m_slots) slot = Slot{-1, 0, 0, 0, 0xffffffffu, 0, 0, 0};
}

void CMBenchmark::Configure(const int32_t record[2]) {
    if (!record) return;
    m_mode = record[0];
    m_reserved = record[1];
    // Clearing the key is enough, since Begin rewrites the whole slot when it claims it.
    if (m_mode == 4)
        for (Slot& slot : m_slots) slot.key = -1;
}

CMBenchmark::Slot* CMBenchmark::Find(int32_t key) {
    for (Slot& slot : m_slots)
        if (slot.key == key) return &slot;
    return nullptr;
}

const CMBenchmark::Slot* CMBenchmark::Find(int32_t key) const {
    for (const Slot& slot : m_slots)
        if (slot.key == key) return &slot;
    return nullptr;
}

int32_t CMBenchmark::Begin(int32_t key) {
    Slot* slot = Find(key);
    if (!slot) {
        slot = Find(-1);
        if (!slot) return 3;
        *slot = Slot{key, 0, 0, 0, 0xffffffffu, 0, 0, 0};
    }
    slot->start = NowTicks();
    return 0;
}

int32_t CMBenchmark::End(int32_t key, int64_t count) {
    Slot* slot = Find(key);
    if (!slot) return 2;
    if (slot->start == 0) return 0;
    // The subtraction is unsigned: a clock that went back by 10 ticks gives 4294967286, which is
    // above kImplausible, so the sample is dropped instead of becoming the maximum.
    uint32_t elapsed = NowTicks() - slot->start;
    if (elapsed > kImplausible) return 0;
    if (elapsed < slot->minimum) {
        slot->minimum = elapsed;
        slot->minimumAt = static_cast<uint32_t>(slot->calls);
    }
    if (elapsed > slot->maximum) {
        slot->maximum = elapsed;
        slot->maximumAt = static_cast<uint32_t>(slot->calls);
    }
    slot->total += elapsed;
    slot->calls += count;
    slot->start = 0;
    return 0;
}

int32_t CMBenchmark::GetStat(int32_t key, int32_t which, uint32_t out[3]) const {
    const Slot* slot = Find(key);
    if (!out || !slot) return 2;
    if (which == 0) {
        out[0] = slot->minimum / 10;
        out[1] = slot->minimumAt;
        out[2] = slot->maximum;
    } else {
        out[0] = slot->maximum / 10;
        out[1] = slot->maximumAt;
        out[2] = static_cast<uint32_t>(slot->total);
    }
    return 0;
}
