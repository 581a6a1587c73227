// Maps the byte position of an audio output (bytes heard since it started)
// to the stream time of the sample at that position, from the stream times
// of the pieces of PCM written into its buffers in order. Silence written
// when there was no sound holds the time where the sound stopped, so the
// clock that follows the sound stands still while nothing is heard.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

class AudioPositionMap {
  public:
    explicit AudioPositionMap(uint32_t bytesPerSecond = 176400)
        : m_bytesPerSecond(bytesPerSecond) {}

    // Forgets everything; the next piece starts at byte 0.
    void Reset(uint32_t bytesPerSecond);
    // The next `bytes` of output carry sound starting at stream time `ms`.
    void AppendSound(uint32_t bytes, uint32_t ms);
    void AppendSilence(uint32_t bytes);
    // Stream time of the sample at byte `heard`; false before any sound.
    bool Position(uint64_t heard, uint32_t* ms);
    // Bytes written so far.
    uint64_t Written();

  private:
    struct Piece {
        uint64_t offset;
        int64_t startUs;  // stream time at offset; -1 for none
        bool sound;
    };

    std::mutex m_mutex;  // written on the audio thread, read on the player thread
    std::deque<Piece> m_pieces;
    uint64_t m_written = 0;
    uint32_t m_bytesPerSecond;
    bool m_sound = false;
    int64_t m_soundEndUs = 0;  // stream time where the last sound piece ends
};
