// Puts a connection's packet times on one continuous time line of our own.
// A live server hands on the publisher's times: joining a show that has run
// for an hour starts an hour in, and a publisher that restarts begins at 0
// again. The first packet of a playback starts the line at Origin; a jump
// back or a long jump forward in either stream continues the line just after
// the latest time given out, so both streams stay together and the player
// sees a short pause instead of a leap.
#pragma once

#include <cstdint>

class TimestampRebaser {
  public:
    enum Stream { Audio = 0, Video = 1 };
    // Leaves room below the first packet for the other stream's slightly
    // earlier times.
    static constexpr uint32_t Origin = 10000;
    static constexpr int32_t MaxBackMs = 500;
    static constexpr int32_t MaxForwardMs = 3000;

    void Reset();
    uint32_t Rebase(Stream stream, uint32_t raw);
    uint32_t Discontinuities() const { return m_discontinuities; }

  private:
    struct Track {
        bool seen = false;
        uint32_t lastRaw = 0;
        int64_t lastOut = 0;
        int64_t step = 0;
    };

    bool m_started = false;
    int64_t m_offset = 0;
    int64_t m_latestOut = 0;
    Track m_tracks[2];
    uint32_t m_discontinuities = 0;
};
