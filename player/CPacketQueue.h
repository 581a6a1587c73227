// One packet per FLV tag, and the ring of packets between the receive thread
// and the decoding threads.
#pragma once

#include <cstdint>

#include "platform/media/CMMutex.h"
#include "platform/media/PlatMem.h"

struct FramePacket {
    uint8_t* data;  // owned heap copy of the decoder input
    int32_t size;
    int32_t decodeLength;  // bytes left to decode; the audio path updates it
    uint32_t duration;     // ms
    uint32_t timestamp;    // ms
    // Video: the first picture of a connection that joined the stream after
    // its IDR picture; the decoder forgets its references before it.
    uint32_t joins;

    // Null without memory; size must be at least 1.
    static FramePacket* Make(const uint8_t* bytes, int32_t size, uint32_t timestamp);
    static void Free(FramePacket* packet);
};

inline FramePacket* FramePacket::Make(const uint8_t* bytes, int32_t size, uint32_t timestamp) {
    auto* packet = static_cast<FramePacket*>(PlatMemAlloc(nullptr, sizeof(FramePacket)));
    if (!packet) return nullptr;
    packet->data = static_cast<uint8_t*>(PlatMemAlloc(nullptr, static_cast<size_t>(size)));
    if (!packet->data) {
        PlatMemFree(nullptr, packet);
        return nullptr;
    }
    PlatMemCopy(packet->data, bytes, static_cast<size_t>(size));
    packet->size = packet->decodeLength = size;
    packet->duration = 0;
    packet->timestamp = timestamp;
    packet->joins = 0;
    return packet;
}

inline void FramePacket::Free(FramePacket* packet) {
    if (!packet) return;
    PlatMemFree(nullptr, packet->data);
    PlatMemFree(nullptr, packet);
}

// A ring of packet pointers; at most Slots - 1 packets and at most maxBytes of
// packet data are held, so a stalled consumer cannot exhaust memory.
template <typename T>
class CPacketQueue {
  public:
    static constexpr int32_t Slots = 5120;

    explicit CPacketQueue(int64_t maxBytes) : m_maxBytes(maxBytes) {}
    ~CPacketQueue() { delete[] m_slots; }
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    // 1, or 0 when full (nothing stored).
    int32_t PushElement(T& element) {
        CMAutoLock lock(m_mutex);
        if ((m_write + 1) % Slots == m_read) return 0;
        int64_t bytes = BytesOf(element);
        if (m_bytes + bytes > m_maxBytes) return 0;
        m_slots[m_write] = element;
        m_write = (m_write + 1) % Slots;
        m_bytes += bytes;
        return 1;
    }
    // 1 and the oldest element removed, or 0 when empty.
    int32_t PopElement(T& element) {
        CMAutoLock lock(m_mutex);
        if (m_read == m_write) return 0;
        element = m_slots[m_read];
        m_read = (m_read + 1) % Slots;
        m_bytes -= BytesOf(element);
        return 1;
    }
    // Like PopElement without removing.
    int32_t GetElement(T& element) {
        CMAutoLock lock(m_mutex);
        if (m_read == m_write) return 0;
        element = m_slots[m_read];
        return 1;
    }
    int32_t GetCountOfElement() {
        CMAutoLock lock(m_mutex);
        return m_write >= m_read ? m_write - m_read : m_write - m_read + Slots;
    }
    int64_t GetBytes() {
        CMAutoLock lock(m_mutex);
        return m_bytes;
    }

  private:
    static int64_t BytesOf(FramePacket* packet) { return packet ? packet->size : 0; }

    int32_t m_read = 0;
    int32_t m_write = 0;
    T* m_slots = new T[Slots]();
    int64_t m_bytes = 0;
    int64_t m_maxBytes;
    CMMutex m_mutex;
};
