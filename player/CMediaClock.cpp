/*
 * Keeps a media time in m_current that is valid for the wall time in m_lastWall. Reading or
 * pausing adds the wall time passed since then, so the two fields are changed together under
 * m_mutex.
 */
#include "player/CMediaClock.h"

#include "platform/media/PlatSync.h"

CMediaClock::CMediaClock(TimeSource now) : m_now(now ? now : &PlatTimeMs) {}

uint32_t CMediaClock::Elapsed(uint32_t wall) const {
    // The signed difference survives the 32-bit wrap: from 0xfffffffb to 5 is 10 ms. A step back
    // counts as 0.
    int32_t elapsed = static_cast<int32_t>(wall - m_lastWall);
    return elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0;
}

void CMediaClock::Start(uint32_t value, bool paused) {
    CMAutoLock lock(m_mutex);
    m_start = m_current = value;
    m_paused = paused;
    m_lastWall = m_now();
    m_running = true;
}

void CMediaClock::Pause() {
    CMAutoLock lock(m_mutex);
    if (m_paused) return;
    uint32_t wall = m_now();
    m_current += Elapsed(wall) * static_cast<uint32_t>(m_rate);
    m_lastWall = wall;
    m_paused = true;
}

void CMediaClock::Resume() {
    CMAutoLock lock(m_mutex);
    if (!m_paused) return;
    // Restamping the wall time leaves the pause out of the next Elapsed.
    m_lastWall = m_now();
    m_paused = false;
}

uint32_t CMediaClock::Now() {
    if (!m_running) return 0;
    CMAutoLock lock(m_mutex);
    if (!m_paused) {
        uint32_t wall = m_now();
        m_current += Elapsed(wall) * static_cast<uint32_t>(m_rate);
        m_lastWall = wall;
    }
    return m_current;
}

void CMediaClock::Set(uint32_t value) {
    CMAutoLock lock(m_mutex);
    m_current = value;
    m_lastWall = m_now();
}

void CMediaClock::Reset() {
    CMAutoLock lock(m_mutex);
    m_running = false;
    m_start = m_current = m_lastWall = 0;
    m_paused = false;
}
