// A per-key call timer, off unless configured with mode 4.
#pragma once

#include <cstdint>

class CMBenchmark {
  public:
    static constexpr int32_t Slots = 5;

    CMBenchmark();
    virtual ~CMBenchmark() = default;

    // record: {mode, reserved}; mode 4 turns timing on and clears the slots.
    void Configure(const int32_t record[2]);
    bool IsEnabled() const { return m_mode == 4; }
    // 0, or 3 when the key has no slot and none is free.
    int32_t Begin(int32_t key);
    // 0, or 2 when the key has no slot.
    int32_t End(int32_t key, int64_t count);
    // which 0: minimum, 1: maximum; out gets {ms, call count, next word}.
    int32_t GetStat(int32_t key, int32_t which, uint32_t out[3]) const;

  private:
    struct Slot {
        int32_t key;
        uint32_t start;
        int64_t calls;
        int64_t total;
        uint32_t minimum;
        uint32_t minimumAt;
        uint32_t maximum;
        uint32_t maximumAt;
    };
    Slot* Find(int32_t key);
    const Slot* Find(int32_t key) const;

    int32_t m_mode = 0;
    int32_t m_reserved = 0;
    Slot m_slots[Slots];
};
