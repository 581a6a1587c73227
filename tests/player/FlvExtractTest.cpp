/*
 * Builds FLV tag bodies by hand and checks what the extractor makes of them: video as start-code
 * units ready for the decoder, audio as a pointer and size inside the body. The video extractor
 * carries state from call to call, since it saves the parameter sets of the first sequence header
 * and repeats them before the second packet. Tests therefore feed packets in stream order and take
 * a new extractor where history would matter. Bad lengths and the choice of a picture to join at
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/FlvExtract.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The low five bits of a unit's first byte are its type: 0x67 gives 7 (SPS), 0x68 gives 8 (PPS),
// 0x06 gives 6 (SEI), 0x65 gives 5 (IDR slice) and 0x41 gives 1 (other slice).
const Bytes kSps = {0x67, 0x42, 0xc0, 0x1e, 0xd9};
const Bytes kPps = {0x68, 0xce, 0x3c, 0x80};
const Bytes kPps2 = {0x68, 0xde, 0x01};
const Bytes kSei = {0x06, 0x05, 0x01, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x00, 0x10};
const Bytes kSlice = {0x41, 0x9a, 0x02};

// The SPS count is at offset 10, in the low five bits, and the first SPS has its length at 11 and
// its data from 13. The malformed cases below cut and patch the body at these offsets.
Bytes SequenceHeader(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps) {
    Bytes b = {
        0x17, 0x00, 0, 0, 0, 0x01, 0x42, 0xc0, 0x1e, 0xff, static_cast<uint8_t>(0xe0 | sps.size())};
    for (const Bytes& s : sps) {
        b.push_back(static_cast<uint8_t>(s.size() >> 8));
        b.push_back(static_cast<uint8_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(static_cast<uint8_t>(pps.size()));
    for (const Bytes& p : pps) {
        b.push_back(static_cast<uint8_t>(p.size() >> 8));
        b.push_back(static_cast<uint8_t>(p.size()));
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// Frame type 1 gives a first byte of 0x17 and type 2 gives 0x27, the 7 being the AVC codec. The
// first unit's length takes offsets 5 to 8, high byte first, and its data starts at 9.
Bytes Picture(uint8_t frameType, const std::vector<Bytes>& nals) {
    Bytes b = {static_cast<uint8_t>(frameType << 4 | 7), 0x01, 0, 0, 0};
    for (const Bytes& n : nals) {
        uint32_t len = static_cast<uint32_t>(n.size());
        b.insert(b.end(), {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                           static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
        b.insert(b.end(), n.begin(), n.end());
    }
    return b;
}

Bytes AnnexB(const std::vector<Bytes>& units) {
    Bytes b;
    for (const Bytes& u : units) {
        b.insert(b.end(), {0, 0, 0, 1});
        b.insert(b.end(), u.begin(), u.end());
    }
    return b;
}

Bytes Extract(FlvVideoExtractor& x, const Bytes& body, int32_t* result = nullptr,
              int32_t capacity = 4096) {
    Bytes out(static_cast<size_t>(capacity) + 1);
    int32_t n = x.Extract(body.data(), static_cast<uint32_t>(body.size()), out.data(), capacity);
    if (result) *result = n;
    // A result of 0 or less becomes an empty vector, so a test that must tell nothing to deliver
    // from Malformed has to pass a result pointer.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace

TEST(FlvExtract, SequenceHeadersGiveEachSetBehindAStartCode) {
    struct Case {
        std::vector<Bytes> sps, pps;
    } cases[] = {{{kSps}, {kPps}}, {{kSps}, {kPps, kPps2}}};
    for (const Case& c : cases) {
        FlvVideoExtractor x;
        std::vector<Bytes> all = c.sps;
        all.insert(all.end(), c.pps.begin(), c.pps.end());
        EXPECT_EQ(Extract(x, SequenceHeader(c.sps, c.pps)), AnnexB(all));
    }
}

TEST(FlvExtract, SecondPacketRepeatsTheSavedSetsThenEveryNalUnit) {
    FlvVideoExtractor x;
    Extract(x, SequenceHeader({kSps}, {kPps}));
    // Second AVC packet: the first sequence header's sets again, then SEI and
    // IDR slice, both delivered.
    EXPECT_EQ(Extract(x, Picture(1, {kSei, kIdr})), AnnexB({kSps, kPps, kSei, kIdr}));
    // Later pictures: their own units only, several slices included.
    EXPECT_EQ(Extract(x, Picture(2, {kSlice, kSlice})), AnnexB({kSlice, kSlice}));
    EXPECT_EQ(Extract(x, Picture(1, {kIdr})), AnnexB({kIdr}));
    EXPECT_EQ(x.DroppedCount(), 0);
}

TEST(FlvExtract, NothingForOtherFrameTypesCodecsAndPacketTypes) {
    FlvVideoExtractor x;
    Bytes disposable = Picture(3, {kSlice});
    Bytes otherCodec = Picture(1, {kSlice});
    otherCodec[0] = 0x12;
    Bytes endOfSequence = {0x17, 0x02, 0, 0, 0, 0};
    Bytes tooShort = {0x17, 0x01, 0, 0, 0};
    for (const Bytes& body : {disposable, otherCodec, endOfSequence, tooShort}) {
        // Starts at a value no case expects, so the check for 0 shows that the extractor itself
        // returned it.
        int32_t result = -9;
        EXPECT_TRUE(Extract(x, body, &result).empty());
        EXPECT_EQ(result, 0);
    }
    // Skipping a packet is normal and leaves the dropped count alone, unlike the malformed bodies
    // in the next test.
    EXPECT_EQ(x.DroppedCount(), 0);
}

TEST(FlvExtract, MalformedLengthsAreDroppedNeverOverRead) {
    Bytes header = SequenceHeader({kSps}, {kPps});
    Bytes picture = Picture(1, {kIdr});
    Bytes bigNal = picture;
    // Low byte of the length: 255 bytes are claimed where 5 follow.
    bigNal[8] = 0xff;  // NAL length beyond the body
    Bytes hugeNal = picture;
    // High byte of the length: 0xff000005 would be negative as a signed 32-bit number and so slip
    // past a plain check for being too large.
    hugeNal[5] = 0xff;  // a length near 4 GiB
    Bytes partialLength = picture;
    // The first unit is intact, yet two stray bytes where a four-byte length should stand make the
    // whole body malformed.
    partialLength.insert(partialLength.end(), {0, 0});
    // Ends one byte into the SPS, which starts at offset 13.
    Bytes truncatedSps(header.begin(), header.begin() + 14);
    Bytes noPpsCount(header.begin(), header.begin() + 13 + static_cast<long>(kSps.size()));
    Bytes ppsTooLong = header;
    // This is the low byte of the PPS length, just before its data: it claims 64 bytes where 4
    // remain.
    ppsTooLong[ppsTooLong.size() - kPps.size() - 1] = 0x40;
    Bytes configTooShort(header.begin(), header.begin() + 9);
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"NAL length past the body", bigNal},
        {"NAL length near 4 GiB", hugeNal},
        {"partial NAL length", partialLength},
        {"SPS cut short", truncatedSps},
        {"PPS count missing", noPpsCount},
        {"PPS length past the body", ppsTooLong},
        {"record cut before the SPS count", configTooShort},
    };
    for (const Case& c : cases) {
        FlvVideoExtractor x;
        int32_t result = 0;
        // Exact-size heap copy so a sanitizer build catches any over-read.
        auto* exact = new uint8_t[c.body.size()];
        std::copy(c.body.begin(), c.body.end(), exact);
        Bytes out(4096);
        result = x.Extract(exact, static_cast<uint32_t>(c.body.size()), out.data(), 4096);
        delete[] exact;
        EXPECT_EQ(result, FlvVideoExtractor::Malformed) << c.name;
        EXPECT_EQ(x.DroppedCount(), 1) << c.name;
    }
}

TEST(FlvExtract, OutputThatDoesNotFitIsDropped) {
    FlvVideoExtractor x;
    Extract(x, SequenceHeader({kSps}, {kPps}));
    // Uses up the second packet, so the 17 bytes of saved sets no longer come before the units
    // measured below.
    Extract(x, Picture(1, {kIdr}));
    int32_t result = 0;
    // One IDR unit takes 4 + 5 = 9 bytes, two take 18. The first would fit into 10, but a picture
    // is delivered whole or not at all; a capacity of exactly 9 is enough for one.
    Extract(x, Picture(1, {kIdr, kIdr}), &result, 10);
    EXPECT_EQ(result, FlvVideoExtractor::Malformed);
    Extract(x, Picture(1, {kIdr}), &result, 9);
    EXPECT_EQ(result, 9);
}

TEST(FlvExtract, OversizedParameterSetsAreLeftOutOfTheSavedCopy) {
    FlvVideoExtractor x;
    Bytes bigPps(1100, 0x68);
    Bytes out(4096);
    Bytes header = SequenceHeader({kSps}, {bigPps});
    int32_t n = x.Extract(header.data(), static_cast<uint32_t>(header.size()), out.data(), 4096);
    // The large set still goes out in full with its own header, 8 + 5 + 1100 = 1113 bytes; it is
    // missing only when the saved sets are repeated.
    EXPECT_EQ(n, static_cast<int32_t>(8 + kSps.size() + bigPps.size()));
    EXPECT_EQ(Extract(x, Picture(1, {kIdr})), AnnexB({kSps, kIdr}));
}

TEST(FlvExtract, AudioConfigurationsFramesAndOtherFormats) {
    struct Case {
        Bytes body;
        FlvAudioKind kind;
        int32_t size;
    } cases[] = {
        {{0xaf, 0x00, 0x12, 0x10}, FlvAudioKind::Config, 2},
        {{0xaf, 0x01, 0x21, 0x1b, 0x80}, FlvAudioKind::Frame, 3},
        {{0xaf, 0x02, 0x21}, FlvAudioKind::None, 0},        // unknown AAC packet type
        {{0x2f, 0x01, 0xff, 0xfb}, FlvAudioKind::None, 0},  // MP3
        {{0xaf}, FlvAudioKind::None, 0},
        {{0xaf, 0x01}, FlvAudioKind::None, 0},  // empty frame
    };
    for (const Case& c : cases) {
        FlvAudioPayload p = FlvExtractAudio(c.body.data(), static_cast<uint32_t>(c.body.size()));
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.size, c.size);
        if (c.size) {
            // The payload is not copied: it points into the body behind the two header bytes, so
            // the body must outlive it.
            EXPECT_EQ(p.data, c.body.data() + 2);
        }
    }
}

// Where a running show can be joined: its IDR pictures, its recovery points
// and its intra pictures; not at a picture predicted from earlier ones, and
// nothing from hostile units.
TEST(FlvExtract, JoinPointsOfDecoderInput) {
    const Bytes recovery = {0x06, 0x06, 0x01, 0x84, 0x80};
    const Bytes userData = {0x06, 0x05, 0x02, 0xAA, 0xBB, 0x80};
    // The recovery message (type 6) comes second in the unit, so it is found only by stepping over
    // the first message by its size.
    const Bytes userThenRecovery = {0x06, 0x05, 0x01, 0xAA, 0x06, 0x01, 0x84, 0x80};
    // In Exp-Golomb code 0x88 is 1 0001000: a lone 1 is 0, then three zeros, a 1 and 000 give 8 -
    // 1 = 7. In the same way 0xB0 starts 1 011, which is 0 and 2, and the 0x9a of kSlice starts 1
    // 00110, which is 0 and 5, a P slice.
    const Bytes intra7 = {0x41, 0x88, 0x84};  // first_mb 0, slice_type 7
    const Bytes intra2 = {0x41, 0xB0, 0x80};  // first_mb 0, slice_type 2
    // In the hostile cases a run of 0xFF bytes keeps extending a message type that does not end,
    // and a size of 255 + 64 = 319 runs past its unit, so the recovery bytes behind it must not
    // count. In the last case the 3s are escape bytes; without them the slice header is all zeros
    // and its first number has no end.
    struct Case {
        const char* what;
        std::vector<Bytes> units;
        JoinPoint expected;
    } cases[] = {
        {"IDR", {kSps, kPps, kSei, kIdr}, JoinPoint::Idr},
        {"recovery point", {recovery, kSlice}, JoinPoint::Recovery},
        {"recovery after another message", {userThenRecovery, kSlice}, JoinPoint::Recovery},
        {"user data only", {userData, kSlice}, JoinPoint::None},
        {"I slice, all of type I", {intra7}, JoinPoint::Intra},
        {"I slice", {kSei, intra2}, JoinPoint::Intra},
        {"P slice", {kSlice}, JoinPoint::None},
        {"P first, I second", {kSlice, intra7}, JoinPoint::None},
        {"parameter sets alone", {kSps, kPps}, JoinPoint::None},
        {"type bytes without end", {{0x06, 0xFF, 0xFF, 0xFF}, kSlice}, JoinPoint::None},
        {"size past the unit",
         {{0x06, 0x05, 0xFF, 0x40, 0x06, 0x01, 0x84}, kSlice},
         JoinPoint::None},
        {"slice header cut short", {{0x41}}, JoinPoint::None},
        {"endless Exp-Golomb", {{0x41, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0}}, JoinPoint::None},
    };
    for (const Case& c : cases) {
        Bytes input = AnnexB(c.units);
        EXPECT_EQ(AnnexBJoinPoint(input.data(), static_cast<int32_t>(input.size())), c.expected)
            << c.what;
    }
    EXPECT_EQ(AnnexBJoinPoint(nullptr, 10), JoinPoint::None);
    const Bytes idr = AnnexB({kIdr});
    // Three bytes do not even cover the start code, so the IDR unit beyond the given length must
    // stay unseen.
    EXPECT_EQ(AnnexBJoinPoint(idr.data(), 3), JoinPoint::None);
}
