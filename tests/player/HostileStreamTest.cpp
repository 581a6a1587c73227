// The whole player (source, real decoders, player thread) against an RTMP
// server that lies: inner lengths beyond the tag, codecs nobody knows, times
// that jump, run backwards or start below zero, tags of megabytes, and a
// message cut short. The player must not crash or grow without bound, and
// must show pictures again once the stream behaves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "player/CPlayerEngine.h"
#include "player/RtmpConnection.h"
#include "player/VideoPlayer.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/rtmp/GarbageRtmpServer.h"
#include "tests/support/rtmp/HostileRtmpServer.h"

namespace {

// The memory a stream of lies may cost. The address sanitizer keeps freed
// blocks in its quarantine (256 MB by default) and adds its own bookkeeping, so there they count
// too.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kGrowthBound = (size_t(100) + 256 + 64) << 20;
#else
constexpr size_t kGrowthBound = size_t(100) << 20;
#endif

using Message = HostileRtmpServer::Message;

std::vector<Message> FixtureTags() {
    return HostileRtmpServer::ReadFlv(std::string(SHOWROOM_FIXTURES_DIR) + "/player/live.flv");
}

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

Message Tag(uint8_t type, uint32_t timestamp, std::string body) {
    Message m;
    m.type = type;
    m.timestamp = timestamp;
    m.body = std::move(body);
    return m;
}

// Tags that lie, around stream time `at`.
std::vector<Message> Lies(uint32_t at) {
    std::vector<Message> out;
    const std::string avcNalu("\x17\x01\x00\x00\x00", 5);
    const std::string interNalu("\x27\x01\x00\x00\x00", 5);
    // Codecs nobody here knows, video and sound.
    for (uint8_t codec : {2, 3, 4, 5, 6, 12, 15})
        out.push_back(
            Tag(9, at, std::string(1, static_cast<char>(0x10 | codec)) + std::string(200, '\x55')));
    for (uint8_t format : {0, 2, 3, 11, 14, 15})
        out.push_back(
            Tag(8, at,
                std::string(1, static_cast<char>(format << 4 | 0x0f)) + std::string(200, '\x66')));
    // Frame types and packet types out of range.
    out.push_back(Tag(9, at, std::string("\x57\x01\x00\x00\x00", 5) + std::string(20, '\x01')));
    out.push_back(Tag(9, at, std::string("\x17\x07\x00\x00\x00", 5) + std::string(20, '\x01')));
    out.push_back(Tag(8, at, std::string("\xaf\x05", 2) + std::string(20, '\x01')));
    // Lengths that promise more than the tag holds.
    out.push_back(Tag(9, at, avcNalu + Be32(0x7fffffff) + "\x65\x88"));
    out.push_back(Tag(9, at, avcNalu + Be32(0xffffffff) + "\x41\x9a"));
    out.push_back(Tag(9, at, avcNalu + Be32(0) + Be32(0) + Be32(40) + "\x41"));
    out.push_back(Tag(9, at, avcNalu + "\x00\x00"));
    out.push_back(Tag(9, at, std::string("\x17", 1)));
    // A configuration record with 31 parameter sets of 64 KiB each, in 40 bytes.
    out.push_back(Tag(9, at,
                      std::string("\x17\x00\x00\x00\x00\x01\x42\xc0\x1e\xff\xff", 11) +
                          std::string("\xff\xff", 2) + std::string(27, '\x67')));
    // A configuration with no sets at all, and one cut inside its header.
    out.push_back(Tag(9, at, std::string("\x17\x00\x00\x00\x00\x01\x42\xc0\x1e\xff\xe0\x00", 12)));
    out.push_back(Tag(9, at, std::string("\x17\x00\x00\x00\x00\x01", 6)));
    // Sound configurations of nonsense, empty and huge.
    out.push_back(Tag(8, at, std::string("\xaf\x00", 2)));
    out.push_back(Tag(8, at, std::string("\xaf\x00\xff\xff\xff\xff", 6)));
    out.push_back(Tag(8, at, std::string("\xaf\x00", 2) + std::string(4000, '\xff')));
    out.push_back(Tag(8, at, std::string("\xaf\x01", 2) + std::string(3000, '\xa5')));
    // Three megabytes of picture, lengths and all consistent, and of sound:
    // more than the receive buffer, less than a message may claim.
    const uint32_t big = 3u << 20;
    out.push_back(Tag(9, at, interNalu + Be32(big) + "\x41" + std::string(big - 1, '\x9a')));
    out.push_back(Tag(8, at, std::string("\xaf\x01", 2) + std::string(big, '\x21')));
    // Messages the player does not play: metadata and aggregates of junk. (A
    // type no server sends ends the connection: the garbage server tests.)
    out.push_back(Tag(18, at, std::string(5000, '\x02')));
    out.push_back(Tag(22, at, std::string("\x09\xff\xff\xff", 4) + std::string(100, '\x00')));
    return out;
}

// The fixture's tags from `from` to `to` ms, their times moved by `shift`
// (wrapping as the stream's 32-bit times do).
std::vector<Message> Slice(const std::vector<Message>& tags, uint32_t from, uint32_t to,
                           uint32_t shift, bool headers) {
    std::vector<Message> out;
    for (const Message& m : tags) {
        const bool header = m.body.size() >= 2 && m.body[1] == 0;
        if (header ? !headers : (m.timestamp < from || m.timestamp >= to)) continue;
        Message copy = m;
        copy.timestamp = m.timestamp + shift;
        out.push_back(std::move(copy));
    }
    return out;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs, size_t* peak = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (peak) *peak = std::max(*peak, testsupport::ResidentBytes());
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class HostileStream : public ::testing::Test {
  protected:
    void Play(HostileRtmpServer& server) {
        ASSERT_TRUE(server.Start());
        Play(VideoPlayer::PlayerUrlFor(server.Url("show")));
    }
    // Plays `url` as it stands; with a stall bound on the stream when given.
    void Play(const std::string& url, uint32_t stallMs = 0) {
        PlayerOpenParam param{};
        param.right = 320;
        param.bottom = 240;
        std::snprintf(param.url, sizeof(param.url), "%s", url.c_str());
        ASSERT_EQ(engine.Open(&param), 0);
        if (stallMs) engine.Source()->SetStallMs(stallMs);
        ASSERT_EQ(engine.Play(), 0);
    }
    void TearDown() override {
        engine.Stop();
        engine.Close();
    }
    CPlayerEngine engine;
};

}  // namespace

TEST_F(HostileStream, LiesNeitherCrashNorBloatAndTheShowGoesOnOnceTheStreamBehaves) {
    const std::vector<Message> tags = FixtureTags();
    ASSERT_GT(tags.size(), 100u);
    // The lies go to every connection until one of them has taken them all:
    // a client slowed down enough to connect again early still meets them.
    HostileRtmpServer server([&](int) {
        HostileRtmpServer::Play play;
        auto add = [&](std::vector<Message> more) {
            for (auto& m : more) play.messages.push_back(std::move(m));
        };
        if (server.PlaysSent() == 0) {
            // A second of real show, the lies, times that jump ahead by an
            // hour and back, a real second more, then a message that promises
            // a megabyte and is cut after a hundred bytes.
            add(Slice(tags, 0, 1000, 0, true));
            add(Lies(1000));
            add(Slice(tags, 1000, 1500, 3600000, false));
            add(Lies(0xffffff00u));
            add(Slice(tags, 1500, 2000, 0, false));
            Message cut = Tag(9, 2000, std::string(100, '\x17'));
            cut.claimedLength = 1 << 20;
            play.messages.push_back(cut);
        } else {
            // The show as it should be, but its times start below zero and
            // run through the wrap of the 32-bit clock; paced in real time.
            auto show = Slice(tags, 0, 60000, 0xfffff000u, true);
            uint32_t last = 0;
            for (auto& m : show) {
                uint32_t t = m.timestamp - 0xfffff000u;
                m.delayMs = t > last ? t - last : 0;
                last = t > last ? t : last;
            }
            add(show);
            play.closeAtEnd = false;
        }
        return play;
    });
    const size_t before = testsupport::ResidentBytes();
    size_t peak = before;
    Play(server);
    CPlayer* player = engine.Player();
    CNetSource* source = engine.Source();

    // Every lie went out, the cut came, and the player connected again.
    ASSERT_TRUE(
        WaitFor([&] { return server.PlaysSent() >= 1 && server.Plays() >= 2; }, 30000, &peak))
        << "plays " << server.Plays() << ", sent " << server.PlaysSent();
    EXPECT_GT(source->DroppedTags(), 0)
        << "plays " << server.Plays() << ", reconnections " << source->Reconnections();

    // The behaving stream plays: pictures are shown one after another, and
    // the player says it plays. The stream is live and paced in real time, so
    // a busy machine can hold it back for a moment, and the player rightly
    // says it buffers meanwhile: the state is waited for, not sampled once.
    const uint32_t shownAtReconnect = player->ShownPictures();
    ASSERT_TRUE(WaitFor(
        [&] {
            return player->ShownPictures() >= shownAtReconnect + 25 &&
                   player->CurrentState() == CPlayer::Playing;
        },
        30000, &peak))
        << "shown " << player->ShownPictures() - shownAtReconnect << " state "
        << player->CurrentState();

    // Three megabytes came in whole four times; nothing of them is kept.
    EXPECT_LT(peak - before, kGrowthBound) << "peak growth " << ((peak - before) >> 20) << " MiB";
}

TEST_F(HostileStream, NothingButLiesKeepsThePlayerWaitingAndStopsAtOnce) {
    HostileRtmpServer server([&](int) {
        HostileRtmpServer::Play play;
        for (uint32_t t = 0; t < 400; t += 40) {
            auto lies = Lies(t);
            // The megabyte tags once per connection are enough.
            for (auto& m : lies)
                if (m.body.size() < (1u << 20)) play.messages.push_back(std::move(m));
        }
        return play;
    });
    const size_t before = testsupport::ResidentBytes();
    size_t peak = before;
    Play(server);
    // The server closes after each round of lies: the player keeps asking
    // again, spaced out, and never takes any of it for a picture.
    ASSERT_TRUE(WaitFor([&] { return server.Plays() >= 3; }, 30000, &peak));
    EXPECT_EQ(engine.Player()->ShownPictures(), 0u);
    EXPECT_NE(engine.Player()->CurrentState(), CPlayer::Playing);
    EXPECT_LT(peak - before, kGrowthBound);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine.Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(HostileRtmpConnection, AMessageCutShortLeavesNothingWithTheCaller) {
    // A whole tag, then one whose header promises a megabyte and whose body
    // stops after a hundred bytes, in cuts of a ten-megabyte and a
    // one-megabyte claim. The library has already allocated the whole body
    // when the read fails; that must not stay with the caller's packet.
    // Like the source's receive thread, no signal for writes to a closed socket.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (uint32_t claim : {10u << 20, 1u << 20}) {
        HostileRtmpServer server([&](int) {
            HostileRtmpServer::Play play;
            // Once the client has started the stream and said its buffer.
            Message whole = Tag(9, 0, std::string(64, '\x17'));
            whole.delayMs = 300;
            play.messages.push_back(whole);
            Message cut = Tag(9, 40, std::string(100, '\x17'));
            cut.claimedLength = claim;
            play.messages.push_back(cut);
            return play;
        });
        ASSERT_TRUE(server.Start());
        RtmpConnection connection;
        std::string url = VideoPlayer::PlayerUrlFor(server.Url("show"));
        ASSERT_EQ(connection.Open(url.c_str()), 0) << url;
        int media = 0;
        for (int reads = 0; reads < 100 && !connection.HasFailed(); ++reads) {
            RTMPPacket packet;
            std::memset(&packet, 0, sizeof(packet));
            int32_t read = connection.ReadPacket(&packet);
            if (read == RtmpConnection::MediaPacket) {
                ++media;
                RTMPPacket_Free(&packet);
                continue;
            }
            EXPECT_EQ(packet.m_body, nullptr) << "claim " << claim;
            RTMPPacket_Free(&packet);
        }
        EXPECT_TRUE(connection.HasFailed());
        EXPECT_EQ(media, 1) << "claim " << claim;
        connection.Close();
    }
}

TEST_F(HostileStream, AMessageThatTricklesWithinItsBoundFailsTheConnectionOnceItStalls) {
    // Sixteen bytes every 20 ms keep the socket's time-out from ever firing;
    // the megabyte would take a minute.
    HostileRtmpServer server([&](int) {
        HostileRtmpServer::Play play;
        Message m = Tag(9, 0, std::string("\x17\x01\x00\x00\x00", 5));
        m.claimedLength = 1 << 20;
        m.trickleMs = 20;
        play.messages.push_back(m);
        return play;
    });
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(Play(server.Url("show"), 500));
    ASSERT_TRUE(WaitFor([&] { return server.Plays() >= 2; }, 10000));
    EXPECT_GE(engine.Source()->ConnectionFailures(), 1u);
    EXPECT_GT(server.JunkSent(), 0u);
}

TEST_F(HostileStream, AServerThatAnswersNothingButPingsFailsTheStreamStartInTime) {
    // Every ping is a whole message, so the connection never looks idle.
    GarbageRtmpServer server(GarbageRtmpServer::Mode::PingsNeverPlays, 0, 20000);
    ASSERT_TRUE(server.Start());
    ASSERT_NO_FATAL_FAILURE(Play(server.Url("show"), 500));
    ASSERT_TRUE(WaitFor([&] { return server.Connections() >= 2; }, 10000));
    EXPECT_GE(engine.Source()->ConnectionFailures(), 1u);
    EXPECT_GT(server.GarbageSent(), 0u);
}
