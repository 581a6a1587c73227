/*
 * Turns an FLV file into an endless live stream for an RTMP server. Loading parses the file into
 * memory and fixes the length of one round; starting connects on the caller's thread, then hands
 * the session to a sender thread that paces every tag against a steady clock. That thread reads
 * the tag list and round length without a lock, so the file has to be loaded before the start and
 * left alone while sending. The stop flag, the gap and the progress mark cross threads as atomics.
 */
#include "tests/support/rtmp/LivePublisher.h"

#include <librtmp/rtmp.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

}  // namespace

LivePublisher::~LivePublisher() {
    Stop();
}

bool LivePublisher::Load(const std::string& flvPath) {
    std::ifstream in(flvPath, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_tags.clear();
    uint32_t lastPicture = 0;
    // The 13 bytes skipped are the 9-byte FLV header and the 4-byte size field before the first
    // tag. Each tag then has an 11-byte header, its body and a 4-byte trailing size.
    for (size_t pos = 13; pos + 11 <= f.size();) {
        uint8_t type = f[pos];
        uint32_t size = Be(&f[pos + 1], 3);
        // The low 24 bits come first and the top 8 bits follow in a fourth byte: 00 00 10 01 reads
        // as 0x01000010.
        uint32_t ts = Be(&f[pos + 4], 3) | static_cast<uint32_t>(f[pos + 7]) << 24;
        // A tag cut off by the end of the file ends the parse; the tags before it are kept.
        if (pos + 11 + size > f.size()) break;
        const uint8_t* b = &f[pos + 11];
        if ((type == 8 || type == 9) && size >= 2) {
            bool header = (type == 8 && b[1] == 0) || (type == 9 && b[1] == 0);
            m_tags.push_back({type, ts, std::vector<uint8_t>(b, b + size), header});
            if (type == 9 && ts > lastPicture) lastPicture = ts;
        }
        pos += 11 + size + 4;
    }
    // The file repeats on the whole second after its last picture; sound
    // past that point would overlap the next round.
    m_loopMs = (lastPicture / 1000 + 1) * 1000;
    // With the last picture at 9960 ms a round lasts 10000 ms, so sound stamped 10020 is left out
    // here.
    std::vector<Tag> kept;
    for (Tag& tag : m_tags)
        if (tag.timestamp < m_loopMs) kept.push_back(std::move(tag));
    m_tags.swap(kept);
    return !m_tags.empty();
}

bool LivePublisher::Start(const std::string& url) {
    // Without this, writing to a connection the server has closed could kill the whole test
    // process; now it shows up as a failed send.
    signal(SIGPIPE, SIG_IGN);
    RTMP* r = RTMP_Alloc();
    RTMP_Init(r);
    m_url = url + " live=1";
    if (!RTMP_SetupURL(r, m_url.data())) {
        RTMP_Free(r);
        return false;
    }
    // Has to come before connecting, since it makes the session publish instead of play.
    RTMP_EnableWrite(r);
    if (!RTMP_Connect(r, nullptr) || !RTMP_ConnectStream(r, 0)) {
        RTMP_Close(r);
        RTMP_Free(r);
        return false;
    }
    m_rtmp = r;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void LivePublisher::SetGap(uint32_t atMs, uint32_t lengthMs) {
    m_gapLength = lengthMs;
    m_gapAt = atMs;
}

void LivePublisher::Stop() {
    m_stop = true;
    // The sender uses the session until it returns, so it is joined before the session is closed
    // and freed.
    if (m_thread.joinable()) m_thread.join();
    if (m_rtmp) {
        auto* r = static_cast<RTMP*>(m_rtmp);
        RTMP_Close(r);
        RTMP_Free(r);
        m_rtmp = nullptr;
    }
}

void LivePublisher::Run() {
    auto* r = static_cast<RTMP*>(m_rtmp);
    auto start = std::chrono::steady_clock::now();
    for (uint32_t loop = 0; !m_stop; ++loop) {
        for (const Tag& tag : m_tags) {
            if (m_stop) return;
            if (tag.header && loop > 0) continue;
            // With rounds of 10000 ms, a tag at 40 goes out at 20040 in the third round, so stream
            // time never falls back.
            uint32_t at = tag.timestamp + loop * m_loopMs;
            auto due = start + std::chrono::milliseconds(at);
            // Sleeps to the tag's time in one go (a stop is seen within 20 ms):
            // waking every millisecond cost a busy demo a few per cent of a core.
            for (auto now = std::chrono::steady_clock::now(); !m_stop && now < due;
                 now = std::chrono::steady_clock::now())
                std::this_thread::sleep_until(std::min(due, now + std::chrono::milliseconds(20)));
            uint32_t gapAt = m_gapAt, gapLength = m_gapLength;
            // Skipped only after its time has come, so the clock runs on through the gap: 2000 ms
            // from 5000 leaves out 5000 to 6999. Sequence headers still go out, as they are sent
            // just once.
            if (!tag.header && gapLength > 0 && at >= gapAt && at < gapAt + gapLength) continue;
            RTMPPacket packet;
            RTMPPacket_Reset(&packet);
            if (!RTMPPacket_Alloc(&packet, static_cast<uint32_t>(tag.body.size()))) return;
            packet.m_packetType = tag.type;
            packet.m_nChannel = tag.type == 8 ? 0x04 : 0x06;
            // A full header carries the absolute time, so the message does not depend on the one
            // before it, even after a gap.
            packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
            packet.m_nTimeStamp = at;
            packet.m_hasAbsTimestamp = 1;
            packet.m_nInfoField2 = r->m_stream_id;
            packet.m_nBodySize = static_cast<uint32_t>(tag.body.size());
            std::memcpy(packet.m_body, tag.body.data(), tag.body.size());
            bool sent = RTMP_SendPacket(r, &packet, FALSE);
            RTMPPacket_Free(&packet);
            if (!sent) return;
            m_sentUpTo = at;
        }
    }
}
