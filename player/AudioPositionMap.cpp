#include "player/AudioPositionMap.h"

namespace {

// Pieces kept behind the one being heard; the output holds only a few
// buffers, so a short history is plenty.
constexpr size_t kMaxPieces = 64;

}  // namespace

void AudioPositionMap::Reset(uint32_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pieces.clear();
    m_written = 0;
    m_bytesPerSecond = bytesPerSecond ? bytesPerSecond : 1;
    m_sound = false;
    m_soundEndUs = 0;
}

void AudioPositionMap::AppendSound(uint32_t bytes, uint32_t ms) {
    if (bytes == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    int64_t start = static_cast<int64_t>(ms) * 1000;
    m_pieces.push_back({m_written, start, true});
    m_written += bytes;
    m_sound = true;
    m_soundEndUs = start + static_cast<int64_t>(bytes) * 1000000 / m_bytesPerSecond;
    while (m_pieces.size() > kMaxPieces) m_pieces.pop_front();
}

void AudioPositionMap::AppendSilence(uint32_t bytes) {
    if (bytes == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Silence before any sound has no stream time.
    m_pieces.push_back({m_written, m_sound ? m_soundEndUs : -1, false});
    m_written += bytes;
    while (m_pieces.size() > kMaxPieces) m_pieces.pop_front();
}

bool AudioPositionMap::Position(uint64_t heard, uint32_t* ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_sound || m_pieces.empty()) return false;
    // The last piece that starts at or before the position.
    size_t i = m_pieces.size();
    while (i > 0 && m_pieces[i - 1].offset > heard) --i;
    if (i == 0 || m_pieces[i - 1].startUs < 0) return false;
    const Piece& piece = m_pieces[i - 1];
    int64_t us = piece.startUs;
    if (piece.sound) {
        uint64_t end = i < m_pieces.size() ? m_pieces[i].offset : m_written;
        uint64_t into = (heard < end ? heard : end) - piece.offset;
        us += static_cast<int64_t>(into * 1000000 / m_bytesPerSecond);
    }
    // Drop what lies behind the piece being heard.
    m_pieces.erase(m_pieces.begin(), m_pieces.begin() + static_cast<long>(i - 1));
    *ms = static_cast<uint32_t>(us / 1000);
    return true;
}

uint64_t AudioPositionMap::Written() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}
