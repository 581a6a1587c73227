// The decoder's entry points: result codes, output modes, draining, flushing
// and what a call consumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tests/h264/H264TestSupport.h"

namespace {

struct Decoder {
    Decoder() { ctx = H264DecCreate(); }
    ~Decoder() { H264DecDestroy(ctx); }
    int32_t Decode(std::vector<uint8_t>& in, uint32_t* consumed = nullptr, uint8_t* out = nullptr,
                   uint32_t cap = 0) {
        H264DecIO io{};
        io.outBuf = out;
        io.outCapacity = cap;
        io.inBuf = in.empty() ? nullptr : in.data();
        io.inSize = uint32_t(in.size());
        const int32_t r = H264DecDecode(ctx, &io);
        if (consumed) *consumed = io.inSize;
        lastIdr = io.idrFlag;
        return r;
    }
    int32_t Drain() {
        std::vector<uint8_t> none;
        return Decode(none);
    }
    void SetNoDelay(int v) { H264DecSetParam(ctx, H264_PARAM_NO_DELAY, &v); }
    H264FrameDesc* Desc() {
        H264FrameDesc* d = nullptr;
        H264DecGetParam(ctx, H264_PARAM_FRAME_DESC, &d);
        return d;
    }
    H264DecContext* ctx;
    uint32_t lastIdr = 0;
};

// Splits an Annex B stream before each slice that starts a picture
// (first_mb_in_slice 0, i.e. the first payload bit set) and keeps the
// parameter sets with the picture that follows them.
std::vector<std::vector<uint8_t>> AccessUnits(const std::vector<uint8_t>& d) {
    std::vector<size_t> starts;
    size_t pending = SIZE_MAX;
    for (size_t i = 0; i + 4 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const int type = d[i + 3] & 31;
            const size_t at = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
            if (type == 7 || type == 8 || type == 6 || type == 9) {
                if (pending == SIZE_MAX) pending = at;
            } else if ((type == 1 || type == 5) && (d[i + 4] & 0x80)) {
                starts.push_back(pending == SIZE_MAX ? at : pending);
                pending = SIZE_MAX;
            }
            i += 2;
        }
    }
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : d.size();
        units.emplace_back(d.begin() + long(starts[k]), d.begin() + long(end));
    }
    if (!units.empty()) units[0].insert(units[0].begin(), d.begin(), d.begin() + long(starts[0]));
    return units;
}

TEST(H264Api, NullArgumentsAndUnknownIds) {
    Decoder dec;
    H264DecIO io{};
    EXPECT_EQ(H264DecDecode(nullptr, &io), H264_ERR_NULL);
    EXPECT_EQ(H264DecDecode(dec.ctx, nullptr), H264_ERR_NULL);
    EXPECT_EQ(H264DecDestroy(nullptr), H264_ERR_NULL);
    EXPECT_EQ(H264DecGetParam(nullptr, H264_PARAM_SIZE, nullptr), H264_ERR_NULL);
    EXPECT_EQ(H264DecGetParam(dec.ctx, H264_PARAM_FRAME_DESC, nullptr), H264_ERR_NULL_OUT);
    int32_t v = 0;
    EXPECT_EQ(H264DecGetParam(dec.ctx, 999, &v), H264_ERR_BAD_PARAM_ID);
    EXPECT_EQ(H264DecSetParam(dec.ctx, 999, &v), H264_ERR_BAD_PARAM_ID);
    int32_t wh[2];
    EXPECT_EQ(H264DecGetParam(dec.ctx, H264_PARAM_SIZE, wh), H264_ERR_NOT_READY);
}

TEST(H264Api, ParameterSetsAloneAreNotReady) {
    Decoder dec;
    std::vector<uint8_t> in = MakeSps({});
    const auto pps = MakePps({});
    in.insert(in.end(), pps.begin(), pps.end());
    EXPECT_EQ(dec.Decode(in), H264_ERR_NOT_READY);
    std::vector<uint8_t> two = {0, 0};
    uint32_t consumed = 99;
    dec.Decode(two, &consumed);
    EXPECT_EQ(consumed, 0u);
}

TEST(H264Api, NoDelayHandsOutEachPictureThenDrainsEmpty) {
    Decoder dec;
    dec.SetNoDelay(1);
    H264FrameDesc* d = dec.Desc();
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    const auto expected = ReadLines("p_partitions.md5");
    ASSERT_EQ(units.size(), expected.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t consumed = 0;
        ASSERT_EQ(dec.Decode(units[i], &consumed), H264_PICTURE) << i;
        EXPECT_EQ(consumed, units[i].size());
        EXPECT_EQ(dec.lastIdr, i == 0 ? 1u : 0u);
        EXPECT_EQ(d->width, 320);
        EXPECT_EQ(d->height, 240);
        EXPECT_EQ(d->frameBytes, 320 * 240 * 3 / 2);
        EXPECT_EQ(PictureMd5(*d), expected[i]);
    }
    int32_t wh[2] = {0, 0};
    EXPECT_EQ(H264DecGetParam(dec.ctx, H264_PARAM_SIZE, wh), 0);
    EXPECT_EQ(wh[0], 320);
    EXPECT_EQ(wh[1], 240);
    EXPECT_EQ(dec.Drain(), 0);
    EXPECT_EQ(d->emptyCode, 2);
    EXPECT_EQ(d->kindCode, 2);
    EXPECT_EQ(d->planeY, nullptr);
}

TEST(H264Api, PictureSizeCapRefusesLargerPictures) {
    // p_partitions is 20 x 15 macroblocks.
    const struct {
        int32_t cap;
        int32_t result;
    } kCases[] = {
        {299, H264_ERR_MEMORY}, {300, H264_PICTURE}, {0, H264_PICTURE}, {1 << 30, H264_PICTURE}};
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    for (const auto& k : kCases) {
        Decoder dec;
        dec.SetNoDelay(1);
        dec.Desc();
        EXPECT_EQ(H264DecSetParam(dec.ctx, H264_PARAM_MAX_MBS, &k.cap), 0);
        EXPECT_EQ(dec.Decode(units[0]), k.result) << "cap " << k.cap;
        // The size refused, for the caller to say why nothing is shown.
        int32_t wh[2] = {0, 0};
        const bool refused = k.result == H264_ERR_MEMORY;
        EXPECT_EQ(H264DecGetParam(dec.ctx, H264_PARAM_REFUSED_SIZE, wh),
                  refused ? 0 : H264_ERR_NOT_READY);
        EXPECT_EQ(wh[0], refused ? 320 : 0);
        EXPECT_EQ(wh[1], refused ? 240 : 0);
    }
    Decoder dec;
    EXPECT_EQ(H264DecSetParam(dec.ctx, H264_PARAM_MAX_MBS, nullptr), H264_ERR_NULL);
}

TEST(H264Api, SeiAloneRepeatsLastPictureUntilFlush) {
    Decoder dec;
    dec.SetNoDelay(1);
    H264FrameDesc* d = dec.Desc();
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    ASSERT_EQ(dec.Decode(units[0]), H264_PICTURE);
    const std::string first = PictureMd5(*d);
    std::vector<uint8_t> sei = MakeNal(0, 6, {0x05, 0x01, 0x00, 0x80});
    EXPECT_EQ(dec.Decode(sei), H264_PICTURE);
    EXPECT_EQ(PictureMd5(*d), first);
    EXPECT_EQ(H264DecSetParam(dec.ctx, H264_PARAM_FLUSH, nullptr), 0);
    EXPECT_EQ(dec.Decode(sei), 0);
}

TEST(H264Api, CopyModeRefusesShortBufferAndDropsThePicture) {
    Decoder dec;
    dec.SetNoDelay(1);
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    std::vector<uint8_t> out(320 * 240 * 3 / 2);
    EXPECT_EQ(dec.Decode(units[0], nullptr, out.data(), uint32_t(out.size() - 1)),
              H264_ERR_OUTPUT_SMALL);
    EXPECT_EQ(dec.Drain(), 0);
    EXPECT_EQ(dec.Decode(units[1], nullptr, out.data(), uint32_t(out.size())), H264_PICTURE);
    EXPECT_EQ(Md5Hex(out.data(), out.size()), ReadLines("p_partitions.md5")[1]);
}

TEST(H264Api, TwoPicturesInOneInputTakeTwoCalls) {
    Decoder dec;
    dec.SetNoDelay(1);
    dec.Desc();
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    std::vector<uint8_t> both = units[0];
    both.insert(both.end(), units[1].begin(), units[1].end());
    uint32_t consumed = 0;
    ASSERT_EQ(dec.Decode(both, &consumed), H264_PICTURE);
    EXPECT_EQ(consumed, units[0].size());
    std::vector<uint8_t> rest(both.begin() + consumed, both.end());
    ASSERT_EQ(dec.Decode(rest, &consumed), H264_PICTURE);
    EXPECT_EQ(consumed, rest.size());
    EXPECT_EQ(PictureMd5(*dec.Desc()), ReadLines("p_partitions.md5")[1]);
}

// An I slice header of the first picture; its data is never reached when
// the picture buffers cannot be made.
std::vector<uint8_t> IdrHeader() {
    BitWriter w;
    w.Ue(0);  // first_mb_in_slice
    w.Ue(7);  // I
    w.Ue(0);  // pps
    w.Put(0, 4);
    w.Ue(0);  // idr_pic_id
    w.PutBit(0);
    w.PutBit(0);
    w.Se(0);
    w.Ue(1);
    w.Trailing();
    return MakeNal(3, 5, w.Bytes());
}

TEST(H264Api, OversizedPicturesAreRefusedBeforeAllocation) {
    struct Case {
        int level, w, h;
    } cases[] = {{51, 1100, 10}, {51, 400, 100}, {9, 400, 100}, {10, 400, 100}};
    for (const Case& k : cases) {
        SpsFields f;
        f.level = k.level;
        f.widthMbs = k.w;
        f.heightMbs = k.h;
        std::vector<uint8_t> in = MakeSps(f);
        for (const auto& part : {MakePps({}), IdrHeader()})
            in.insert(in.end(), part.begin(), part.end());
        Decoder dec;
        EXPECT_EQ(dec.Decode(in), H264_ERR_MEMORY) << k.w << "x" << k.h;
    }
}

TEST(H264Api, RefusedParameterSetEndsTheCallWithItsError) {
    Decoder dec;
    dec.SetNoDelay(1);
    dec.Desc();
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    ASSERT_EQ(dec.Decode(units[0]), H264_PICTURE);
    SpsFields main;
    main.profile = 77;
    std::vector<uint8_t> in = MakeSps(main);
    const size_t spsSize = in.size();
    in.insert(in.end(), units[1].begin(), units[1].end());
    uint32_t consumed = 0;
    EXPECT_EQ(dec.Decode(in, &consumed), H264_ERR_UNSUPPORTED);
    EXPECT_EQ(consumed, spsSize);
    std::vector<uint8_t> rest(in.begin() + long(consumed), in.end());
    EXPECT_EQ(dec.Decode(rest), H264_PICTURE);
    EXPECT_EQ(PictureMd5(*dec.Desc()), ReadLines("p_partitions.md5")[1]);
}

TEST(H264Api, DataPartitionsAreRefusedButDoNotStopPictures) {
    Decoder dec;
    dec.SetNoDelay(1);
    dec.Desc();
    std::vector<uint8_t> part = MakeNal(2, 2, {0x88, 0x80});
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    EXPECT_EQ(dec.Decode(part), H264_ERR_NOT_READY);
    ASSERT_EQ(dec.Decode(units[0]), H264_PICTURE);
    EXPECT_EQ(dec.Decode(part), H264_PICTURE);  // the previous picture again
}

// A live stream joined after its IDR picture: P pictures without their
// references still come out, one per call, and the stream goes on.
TEST(H264Api, JoiningAfterTheIdrPictureKeepsDecoding) {
    Decoder dec;
    dec.SetNoDelay(1);
    dec.Desc();
    auto units = AccessUnits(ReadFixture("p_partitions.264"));
    // Keep the parameter sets of the first unit, drop its picture.
    std::vector<uint8_t> params;
    const auto& first = units[0];
    for (size_t i = 0; i + 3 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && first[i + 2] == 1 && (first[i + 3] & 31) == 5) {
            params.assign(first.begin(), first.begin() + long(i));
            break;
        }
    }
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(dec.Decode(params), H264_ERR_NOT_READY);
    for (size_t i = 1; i < units.size(); ++i) EXPECT_EQ(dec.Decode(units[i]), H264_PICTURE) << i;
}

// Damaged input of every kind (a cut, flipped bits, a stretch cut out,
// bytes overwritten), all after the parameter sets, in both output modes:
// every call answers one of the decoder's codes for a call that took input
// or drained, each picture handed out is one of the stream's size with its
// descriptor filled and its three planes apart, each with every row there
// (read whole, which the sanitizer build checks), no more pictures come out
// than the input has slices, and the pictures of the access units before
// the damaged one (and the one before it, which the damage may extend) are
// the clean decode's, bit for bit. A clean stream decodes as before.
TEST(H264Api, DamagedInputNeverBreaksTheDecoder) {
    const auto clean = ReadFixture("p_ref4_slices.264");
    const auto cleanMd5 = ReadLines("p_ref4_slices.md5");
    const auto units = AccessUnits(clean);
    ASSERT_GE(units.size(), 10u);
    ASSERT_EQ(cleanMd5.size(), units.size());
    // Where each access unit ends, and where the first slice begins.
    std::vector<size_t> ends;
    for (const auto& u : units) ends.push_back((ends.empty() ? 0 : ends.back()) + u.size());
    size_t firstSlice = 0;
    while (firstSlice + 3 < clean.size() &&
           !(clean[firstSlice] == 0 && clean[firstSlice + 1] == 0 && clean[firstSlice + 2] == 1 &&
             ((clean[firstSlice + 3] & 31) == 1 || (clean[firstSlice + 3] & 31) == 5)))
        ++firstSlice;
    const size_t from = firstSlice + 8;  // the parameter sets and the first slice header stay
    ASSERT_LT(from, ends[0]);
    int32_t size[2] = {0, 0};
    {
        Decoder probe;
        probe.SetNoDelay(1);
        std::vector<uint8_t> rest = clean;
        uint32_t used = 0;
        while (!rest.empty() && probe.Decode(rest, &used) != H264_PICTURE && used > 0)
            rest.erase(rest.begin(), rest.begin() + long(used));
        ASSERT_EQ(H264DecGetParam(probe.ctx, H264_PARAM_SIZE, size), 0);
    }
    ASSERT_GT(size[0], 0);
    std::mt19937 rng(1234);
    std::map<int32_t, int> codes;
    for (int trial = 0; trial < 40; ++trial) {
        auto data = clean;
        const int mode = trial % 4;
        const size_t span = data.size() - from;
        size_t first = data.size();  // the first byte that differs from the clean stream
        if (mode == 0) {
            data.resize(from + rng() % span);
            first = data.size();
        } else if (mode == 1) {
            for (int k = 0; k < 20; ++k) {
                const size_t at = from + rng() % span;
                data[at] ^= uint8_t(1 << (rng() % 8));
                first = std::min(first, at);
            }
        } else if (mode == 2) {
            first = from + rng() % span;
            const size_t len = std::min<size_t>(1 + rng() % 2000, data.size() - first);
            data.erase(data.begin() + long(first), data.begin() + long(first + len));
        } else {
            first = from + rng() % 200;
            for (size_t k = first; k < data.size(); k += 997) data[k] = uint8_t(rng());
        }
        const auto before =
            size_t(std::upper_bound(ends.begin(), ends.end(), first) - ends.begin());
        const size_t exact = before > 0 ? before - 1 : 0;
        size_t slices = 0;
        for (size_t i = 0; i + 3 < data.size(); ++i)
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
                const int type = data[i + 3] & 31;
                slices += type == 1 || type == 5;
            }

        Decoder dec;
        dec.SetNoDelay(trial & 1);
        const H264FrameDesc* d = dec.Desc();  // descriptor mode
        ASSERT_NE(d, nullptr);
        std::vector<std::string> md5;
        auto take = [&](int32_t r) {
            ++codes[r];
            if (r != H264_PICTURE) return;
            EXPECT_EQ(d->width, size[0]);
            EXPECT_EQ(d->height, size[1]);
            EXPECT_EQ(d->frameBytes, size[0] * size[1] * 3 / 2);
            EXPECT_EQ(d->emptyCode, 0);
            EXPECT_EQ(d->kindCode, 2);
            EXPECT_GE(d->pitchY, d->width);
            EXPECT_GE(d->pitchUV, d->width / 2);
            ASSERT_TRUE(d->planeY && d->planeU && d->planeV);
            // The planes do not overlap: each lies wholly outside the others.
            auto apart = [](const uint8_t* p, size_t n, const uint8_t* q, size_t m) {
                return p + n <= q || q + m <= p;
            };
            const size_t ny = size_t(d->pitchY) * (d->height - 1) + d->width;
            const size_t nc = size_t(d->pitchUV) * (d->height / 2 - 1) + d->width / 2;
            EXPECT_TRUE(apart(d->planeY, ny, d->planeU, nc));
            EXPECT_TRUE(apart(d->planeY, ny, d->planeV, nc));
            EXPECT_TRUE(apart(d->planeU, nc, d->planeV, nc));
            md5.push_back(PictureMd5(*d));
        };
        size_t pos = 0;
        while (pos < data.size()) {
            std::vector<uint8_t> rest(data.begin() + long(pos), data.end());
            uint32_t used = 0;
            const int32_t r = dec.Decode(rest, &used);
            take(r);
            if (used == 0 && r != H264_PICTURE) break;
            pos += used;
        }
        for (int i = 0; i < 64; ++i) {
            const int32_t r = dec.Drain();
            if (r != H264_PICTURE) break;
            take(r);
        }
        const std::string what = "trial " + std::to_string(trial);
        EXPECT_LE(md5.size(), slices) << what;
        ASSERT_GE(md5.size(), exact) << what;
        for (size_t k = 0; k < exact; ++k)
            EXPECT_EQ(md5[k], cleanMd5[k]) << what << " picture " << k;
    }
    // Damage is answered as damage (or as a feature the decoder does not
    // take), never as a fault of the call or of memory.
    for (auto [code, n] : codes)
        EXPECT_TRUE(code == H264_OK || code == H264_PICTURE || code == H264_ERR_BITSTREAM ||
                    code == H264_ERR_UNSUPPORTED)
            << "code " << code << " answered " << n << " times";
    EXPECT_GT(codes[H264_ERR_BITSTREAM], 0);
    const DecodeRun run = DecodeStream(clean, true, false);
    EXPECT_EQ(run.md5, cleanMd5);
}

}  // namespace
