// NAL units, the bit reader, parameter sets, slice headers and CAVLC codes,
// checked on hand-built bit strings.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "codecs/h264/H264CavlcTables.h"
#include "codecs/h264/H264Core.h"
#include "tests/h264/H264TestSupport.h"

namespace {

// Owns a decoder core for one test and frees its parameter sets and rbsp buffer at the end.
// Picture buffers are not freed here, so a test that allocates them has to release them itself.
// activeSps needs no freeing of its own, as the tests point it at an entry of sps.
struct Core {
    Core() : c(std::make_unique<H264Core>()) {}
    ~Core() {
        for (auto*& s : c->sps) H264AlignedFree(s);
        for (auto*& p : c->pps) H264AlignedFree(p);
        H264AlignedFree(c->rbsp);
    }
    // Points the reader at the payload of an Annex B unit (after its header).
    void Load(const std::vector<uint8_t>& nal) {
        // The copy keeps inStart and inEnd valid after Load returns, since callers pass
        // temporaries.
        bytes = nal;
        c->inStart = bytes.data();
        c->inEnd = bytes.data() + bytes.size();
        if (!c->rbsp) {
            c->rbsp = static_cast<uint8_t*>(H264AlignedAlloc(4096));
            c->rbspCap = 4096;
        }
        // A failed assertion here leaves only Load; the calling test runs on.
        ASSERT_EQ(H264FindNalUnit(c.get(), bytes.data()), 1);
        H264LoadNalReader(c.get());
        // Drops the NAL header byte, so the parsers start at the first payload bit.
        c->br.Read(8);
    }
    std::unique_ptr<H264Core> c;
    std::vector<uint8_t> bytes;
};

TEST(H264Nal, UnitsAndEmulationPrevention) {
    Core core;
    H264Core* c = core.c.get();
    // Both 3s follow two zeros and are emulation prevention bytes. The unit spans 13 bytes; with 2
    // removed, nalSize is 11, which still counts the three-byte start code. That leaves the 8
    // bytes expected below.
    std::vector<uint8_t> in = {0, 0, 1, 0x65, 0xAA, 0, 0, 3, 0, 0, 3, 1, 0xBB};
    c->inStart = in.data();
    c->inEnd = in.data() + in.size();
    c->rbsp = static_cast<uint8_t*>(H264AlignedAlloc(64));
    c->rbspCap = 64;
    ASSERT_EQ(H264FindNalUnit(c, in.data()), 1);
    EXPECT_EQ(c->nalStart, in.data());
    EXPECT_EQ(c->removedCount, 2u);
    EXPECT_EQ(c->nalSize + c->removedCount, in.size());
    H264LoadNalReader(c);
    const uint8_t expect[] = {0x65, 0xAA, 0, 0, 0, 0, 1, 0xBB};
    for (uint8_t b : expect) EXPECT_EQ(c->br.Read(8), b);
    EXPECT_EQ(in[7], 3) << "the caller's bytes stay as they were";

    // A four-byte start code: the first unit ends before its extra zero.
    std::vector<uint8_t> four = {0, 0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 0, 1, 0x68, 0xCC};
    c->inStart = four.data();
    c->inEnd = four.data() + four.size();
    ASSERT_EQ(H264FindNalUnit(c, four.data()), 1);
    // nalStart points at the three-byte prefix, past the extra zero. The first unit covers offsets
    // 1 to 6; searching again from 7 finds the next prefix at 8, with 5 bytes up to the end of
    // input.
    EXPECT_EQ(c->nalStart, four.data() + 1);
    EXPECT_EQ(c->nalStart + c->nalSize, four.data() + 7);
    ASSERT_EQ(H264FindNalUnit(c, four.data() + 7), 1);
    EXPECT_EQ(c->nalStart, four.data() + 8);
    EXPECT_EQ(c->nalSize, 5u);

    // A prefix directly followed by another is a unit too short to decode.
    std::vector<uint8_t> empty = {0, 0, 1, 0, 0, 1, 0x68, 0xCC};
    c->inStart = empty.data();
    c->inEnd = empty.data() + empty.size();
    // The search still reports success here, so a caller has to look at the size: a prefix and a
    // header byte alone already need 4 bytes.
    ASSERT_EQ(H264FindNalUnit(c, empty.data()), 1);
    EXPECT_LT(c->nalSize + c->removedCount, 4u);

    std::vector<uint8_t> two = {0, 0};
    c->inStart = two.data();
    c->inEnd = two.data() + 2;
    EXPECT_EQ(H264FindNalUnit(c, two.data()), 0);
}

TEST(H264BitReaderTest, ExpGolombAndBounds) {
    BitWriter w;
    // The values sit around code-length limits. 65535 is the first whose code exceeds 32 bits (16
    // zeros and 17 more bits), and 0xFFFFFFFE is the largest with 31 leading zeros, 63 bits in
    // all.
    const uint64_t ues[] = {
        0, 1, 2, 7, 255, 65535, 65536, 1u << 24, (1ull << 31) - 1, 0xFFFFFFFEull};
    const int64_t ses[] = {0, 1, -1, 5, -5, 32767, -32768, 1 << 20, -(1 << 20)};
    for (uint64_t v : ues) w.Ue(v);
    for (int64_t v : ses) w.Se(v);
    w.PutBit(0);  // te with range 1: inverted bit
    w.Ue(5);      // te with a larger range: ue
    w.Put(0x5, 3);
    H264BitReader br;
    br.Init(w.Bytes().data(), w.Bytes().size());
    for (uint64_t v : ues) EXPECT_EQ(br.ReadUe(), uint32_t(v));
    for (int64_t v : ses) EXPECT_EQ(br.ReadSe(), int32_t(v));
    EXPECT_EQ(br.ReadTe(1), 1u);
    EXPECT_EQ(br.ReadTe(7), 5u);
    // A range of 0 leaves nothing to choose, so no bit is consumed; the 3-bit read that follows
    // would otherwise be shifted.
    EXPECT_EQ(br.ReadTe(0), 0u);
    EXPECT_EQ(br.Read(3), 5u);
    EXPECT_FALSE(br.Overrun());
    // Past the end only zero bits come, and the overrun is visible.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(br.Read(16), 0u);
    EXPECT_TRUE(br.Overrun());
    // With no 1 bit left there is no valid code. The result lies one above the largest readable
    // value, so an upper range check catches it.
    EXPECT_EQ(br.ReadUe(), 0xFFFFFFFFu);
}

TEST(H264ParamSetTest, SpsRefusals) {
    Core core;
    SpsFields good;
    core.Load(MakeSps(good));
    ASSERT_EQ(H264ParseSps(core.c.get()), 0);
    H264Sps* kept = core.c->sps[0];
    ASSERT_NE(kept, nullptr);

    SpsFields main = good;
    main.profile = 77;
    core.Load(MakeSps(main));
    EXPECT_EQ(H264ParseSps(core.c.get()), H264_ERR_UNSUPPORTED);
    // An unsupported profile leaves the stored set in place, unlike the bitstream errors below,
    // which clear it.
    EXPECT_EQ(core.c->sps[0], kept);

    struct Case {
        const char* what;
        void (*edit)(SpsFields&);
    } cases[] = {
        {"log2_max_frame_num_minus4 13", [](SpsFields& f) { f.log2MaxFrameNumMinus4 = 13; }},
        {"poc lsb 13",
         [](SpsFields& f) {
             f.pocType = 0;
             f.log2MaxPocLsbMinus4 = 13;
         }},
        {"17 references", [](SpsFields& f) { f.numRefFrames = 17; }},
        {"cropped to nothing",
         [](SpsFields& f) {
             f.crop[0] = 8;
             f.crop[1] = 8;
         }},
        {"id 32", [](SpsFields& f) { f.id = 32; }},
    };
    for (const Case& k : cases) {
        // A good set goes in first each time, because the previous bad one emptied slot 0 and the
        // check below needs something to be cleared.
        core.Load(MakeSps(good));
        ASSERT_EQ(H264ParseSps(core.c.get()), 0);
        SpsFields bad = good;
        k.edit(bad);
        core.Load(MakeSps(bad));
        EXPECT_EQ(H264ParseSps(core.c.get()), H264_ERR_BITSTREAM) << k.what;
        // Id 32 is outside the 0 to 31 range and names no slot, so slot 0 says nothing about that
        // case.
        if (bad.id == 0) {
            EXPECT_EQ(core.c->sps[0], nullptr) << k.what;
        }
    }

    // A refused resend of the active set keeps the active record valid.
    core.Load(MakeSps(good));
    ASSERT_EQ(H264ParseSps(core.c.get()), 0);
    // Marks the set as in use by hand, as no slice is decoded here. That alone changes the
    // outcome: the same 17-reference set now fails without clearing slot 0.
    core.c->activeSps = core.c->sps[0];
    SpsFields bad = good;
    bad.numRefFrames = 17;
    core.Load(MakeSps(bad));
    EXPECT_EQ(H264ParseSps(core.c.get()), H264_ERR_BITSTREAM);
    EXPECT_EQ(core.c->sps[0], core.c->activeSps);
    EXPECT_EQ(core.c->activeSps->numRefFrames, 1);
}

TEST(H264ParamSetTest, PpsRefusalsAndClamps) {
    Core core;
    // PPS parsing looks up the SPS it names, so set 0 must be present; otherwise all the cases
    // would fail for the reason meant for "missing SPS".
    core.Load(MakeSps({}));
    ASSERT_EQ(H264ParseSps(core.c.get()), 0);
    struct Case {
        const char* what;
        PpsFields f;
        int32_t code;
    } cases[] = {
        {"CABAC", {.entropy = 1}, H264_ERR_BITSTREAM},
        {"constrained intra", {.constrainedIntra = 1}, H264_ERR_BITSTREAM},
        {"weighted prediction", {.weighted = 1}, H264_ERR_UNSUPPORTED},
        {"missing SPS", {.spsId = 3}, H264_ERR_BITSTREAM},
        {"chroma offset 13", {.chromaQpOffset = 13}, H264_ERR_BITSTREAM},
        {"17 default references", {.numRefIdxDefaultMinus1 = 16}, H264_ERR_BITSTREAM},
    };
    for (const Case& k : cases) {
        core.Load(MakePps(k.f));
        EXPECT_EQ(H264ParsePps(core.c.get()), k.code) << k.what;
        // No valid PPS has been loaded yet, so a filled slot could only come from a refused one.
        // The clamping checks must therefore stay after this loop.
        EXPECT_EQ(core.c->pps[0], nullptr) << k.what;
    }
    core.Load(MakePps({.initQpMinus26 = 30}));
    ASSERT_EQ(H264ParsePps(core.c.get()), 0);
    // 26 + 30 = 56 is clamped to 51, and below 26 - 30 = -4 is clamped to 0, instead of being
    // refused.
    EXPECT_EQ(core.c->pps[0]->picInitQp, 51);
    core.Load(MakePps({.initQpMinus26 = -30}));
    ASSERT_EQ(H264ParsePps(core.c.get()), 0);
    EXPECT_EQ(core.c->pps[0]->picInitQp, 0);
}

TEST(H264ParamSetTest, SliceTypes) {
    Core core;
    core.Load(MakeSps({}));
    ASSERT_EQ(H264ParseSps(core.c.get()), 0);
    core.Load(MakePps({}));
    ASSERT_EQ(H264ParsePps(core.c.get()), 0);
    // Each row holds the coded type, the expected return code and the reduced type, where -1 is a
    // filler that is not compared. Types 5 to 9 repeat 0 to 4, so 7 reduces to 2 and 5 to 0, while
    // 6 is refused just like 1. Type 10 is beyond the legal range and has its own code.
    for (auto [type, code, reduced] : {std::tuple{7, 0, 2},
                                       {2, 0, 2},
                                       {5, 0, 0},
                                       {6, 3002, -1},
                                       {1, 3002, -1},
                                       {3, 3002, -1},
                                       {10, 3008, -1}}) {
        BitWriter w;
        w.Ue(0);  // first_mb_in_slice
        w.Ue(uint64_t(type));
        w.Ue(0);  // pps id
        w.Put(0, 4);
        w.Trailing();
        core.Load(MakeNal(3, 1, w.Bytes()));
        H264SliceHeader sh{};
        EXPECT_EQ(H264ParseSliceHeaderStart(core.c.get(), &sh), code) << type;
        if (code == 0) {
            EXPECT_EQ(sh.sliceType, reduced);
        }
    }
}

TEST(H264ParamSetTest, LevelTable) {
    // The limits are whole macroblocks of 384 bytes (256 luma, 128 chroma): level 1.0 allows 396 x
    // 384 = 152064.
    EXPECT_EQ(H264LevelMaxDpbBytes(10), 152064);
    EXPECT_EQ(H264LevelMaxDpbBytes(13), 912384);
    EXPECT_EQ(H264LevelMaxDpbBytes(30), 3110400);
    EXPECT_EQ(H264LevelMaxDpbBytes(42), 13369344);
    EXPECT_EQ(H264LevelMaxDpbBytes(51), 70778880);
    // Levels no table knows count as the highest.
    for (int unknown : {0, 9, 52, 255}) EXPECT_EQ(H264LevelMaxDpbBytes(unknown), 70778880);
}

// The expected size is the level's memory divided by the picture's bytes, rounded down, capped at
// 16 and raised to at least the stream's reference count. For 640x480 at level 3.0, 6.75 becomes
// 6, but 16 references raise it to 16.
TEST(H264ParamSetTest, BufferSizeFromLevelAndReferenceCount) {
    const struct {
        int level, widthMbs, heightMbs, numRefFrames, size;
    } cases[] = {
        {30, 20, 15, 1, 16},   // 320x240 at level 3.0 would hold 27 pictures
        {30, 40, 30, 1, 6},    // 640x480: 3110400 / 460800
        {42, 120, 68, 1, 4},   // 1920x1088: 13369344 / 3133440
        {10, 11, 9, 1, 4},     // 176x144 at level 1.0: 152064 / 38016
        {10, 40, 30, 1, 1},    // the level holds none of these pictures
        {10, 40, 30, 4, 4},    // ... the stream's own reference count decides
        {30, 40, 30, 16, 16},  // more references than the level's memory holds
        {9, 40, 30, 1, 16},    // unknown level: the highest
    };
    for (const auto& k : cases) {
        // The buffers the decoder makes for such a sequence: size + 1 frame stores.
        Core core;
        SpsFields f;
        f.level = k.level;
        f.widthMbs = k.widthMbs;
        f.heightMbs = k.heightMbs;
        f.numRefFrames = k.numRefFrames;
        core.Load(MakeSps(f));
        ASSERT_EQ(H264ParseSps(core.c.get()), 0);
        // H264AllocPictureBuffers receives only the core, so the sequence has to be made active
        // before the call.
        core.c->activeSps = core.c->sps[0];
        ASSERT_EQ(H264AllocPictureBuffers(core.c.get()), 0);
        int stores = 0;
        for (const H264FrameStore& fs : core.c->stores) stores += fs.base != nullptr;
        EXPECT_EQ(core.c->dpbMax, k.size) << k.level << " " << k.widthMbs << "x" << k.heightMbs;
        EXPECT_EQ(stores, k.size + 1) << k.level << " " << k.widthMbs << "x" << k.heightMbs;
        // The Core destructor does not release these buffers, and a new Core is built for each
        // case.
        H264FreePictureBuffers(core.c.get());
    }
}

// Writes one residual block with the code tables, as an encoder would.
void EncodeBlock(BitWriter& w, const std::vector<int>& coeffs, int nC, int maxCoeff) {
    std::vector<int> lv;  // highest frequency first
    std::vector<int> pos;
    for (int i = maxCoeff - 1; i >= 0; --i)
        if (coeffs[size_t(i)]) {
            lv.push_back(coeffs[size_t(i)]);
            pos.push_back(i);
        }
    const int total = int(lv.size());
    int t1 = 0;
    while (t1 < total && t1 < 3 && (lv[size_t(t1)] == 1 || lv[size_t(t1)] == -1)) ++t1;
    const int token = total * 4 + t1;
    if (nC < 0) {
        w.Put(kChromaDcTokenBits[token], kChromaDcTokenLen[token]);
    } else if (nC >= 8) {
        // For nC of 8 and up the token is a plain 6-bit number. Value 3 would mean one coefficient
        // with three trailing ones, which is impossible, so it stands for an empty block.
        w.Put(total == 0 ? 3u : uint32_t(((total - 1) << 2) | t1), 6);
    } else {
        const int k = nC < 2 ? 0 : nC < 4 ? 1 : 2;
        w.Put(kCoeffTokenBits[k][token], kCoeffTokenLen[k][token]);
    }
    if (total == 0) return;
    for (int i = 0; i < t1; ++i) w.PutBit(lv[size_t(i)] < 0);
    // Blocks with many coefficients start with a suffix bit, unless three trailing ones suggest
    // small levels.
    int suffixLength = (total > 10 && t1 < 3) ? 1 : 0;
    for (int i = t1; i < total; ++i) {
        const int level = lv[size_t(i)];
        // Signs are interleaved: 1, -1, 2, -2 become 0, 1, 2, 3.
        int code = level > 0 ? 2 * level - 2 : -2 * level - 1;
        // With fewer than three trailing ones, the next level cannot be 1 or -1, or it would have
        // been counted as one. Those two codes are skipped, so level 3 goes from code 4 to 2.
        if (i == t1 && t1 < 3) code -= 2;
        int prefix, suffix = 0, size = 0;
        if (suffixLength == 0 && code < 14) {
            prefix = code;
        } else if (suffixLength == 0 && code < 30) {
            // Without a suffix, prefix 14 is special: its 4 bits cover codes 14 to 29.
            prefix = 14;
            suffix = code - 14;
            size = 4;
        } else if (suffixLength > 0 && (code >> suffixLength) < 15) {
            prefix = code >> suffixLength;
            suffix = code & ((1 << suffixLength) - 1);
            size = suffixLength;
        } else {
            prefix = 15;
            // The escape form carries on where the shorter ones stop. At suffix lengths 0 and 1
            // that is code 30, which gets suffix 0. The 12-bit limit is enough for the test's
            // largest magnitude: -2000 gives code 3999 and suffix 3969.
            suffix = code - (15 << suffixLength) - (suffixLength == 0 ? 15 : 0);
            size = 12;
            ASSERT_LT(suffix, 4096);
        }
        for (int z = 0; z < prefix; ++z) w.PutBit(0);
        w.PutBit(1);
        if (size) w.Put(uint32_t(suffix), size);
        if (suffixLength == 0) suffixLength = 1;
        // The suffix grows once a magnitude passes 3, 6, 12, 24 or 48, up to 6 bits. The step from
        // 0 to 1 comes first, so a first level of 4 goes straight to 2. The reader adapts in the
        // same way, and any difference would desynchronise all later levels.
        if (std::abs(level) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
    }
    // Counts the zeros below the highest nonzero coefficient. A full block has no room for any, so
    // nothing is written for it.
    int zerosLeft = pos[0] + 1 - total;
    if (total < maxCoeff) {
        if (nC < 0)
            w.Put(kChromaDcTotalZerosBits[total - 1][zerosLeft],
                  kChromaDcTotalZerosLen[total - 1][zerosLeft]);
        else
            w.Put(kTotalZerosBits[total - 1][zerosLeft], kTotalZerosLen[total - 1][zerosLeft]);
    }
    // The lowest coefficient gets no run, because the zeros still left must lie below it. Coding
    // also stops early once none remain.
    for (int i = 0; i + 1 < total && zerosLeft > 0; ++i) {
        const int run = pos[size_t(i)] - pos[size_t(i + 1)] - 1;
        // Rows 0 to 5 serve 1 to 6 zeros left; anything above shares row 6.
        const int t = zerosLeft > 6 ? 6 : zerosLeft - 1;
        w.Put(kRunBeforeBits[t][run], kRunBeforeLen[t][run]);
        zerosLeft -= run;
    }
}

TEST(H264CavlcTest, RandomBlocksRoundTripForEveryTable) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(7);
    for (int nC : {0, 1, 2, 3, 4, 7, 8, 16, -1}) {
        for (int maxCoeff : {16, 15, 4}) {
            // Chroma DC tables go only with 4-coefficient blocks, and the other tables only with
            // 15 or 16.
            if ((nC < 0) != (maxCoeff == 4)) continue;
            for (int trial = 0; trial < 400; ++trial) {
                std::vector<int> coeffs(size_t(maxCoeff), 0);
                // Drawn per trial, so blocks range from empty to nearly full.
                const int density = int(rng() % 100);
                for (int& v : coeffs) {
                    if (int(rng() % 100) >= density) continue;
                    const int kind = int(rng() % 10);
                    // Half the values are ones for the trailing-ones path, three in ten go up to
                    // 20 to exercise suffix growth, and the rest reach 2000 to hit the escape
                    // code.
                    v = kind < 5 ? 1 : kind < 8 ? int(rng() % 20) + 1 : int(rng() % 2000) + 1;
                    if (rng() & 1) v = -v;
                }
                BitWriter w;
                EncodeBlock(w, coeffs, nC, maxCoeff);
                // A marker after the block: reading it back intact shows that the decoder stopped
                // at exactly the right bit.
                w.Put(0xFFFF, 16);
                H264BitReader br;
                br.Init(w.Bytes().data(), w.Bytes().size());
                int16_t lv[16];
                uint8_t sp[16];
                const int n = H264ReadResidualBlock(br, lv, sp, nC, maxCoeff);
                std::vector<int> got(size_t(maxCoeff), 0);
                ASSERT_GE(n, 0) << "nC " << nC << " trial " << trial;
                // lv and sp run in parallel, value and scan position, so zero coefficients are
                // simply absent.
                for (int i = 0; i < n; ++i) got[sp[i]] = lv[i];
                ASSERT_EQ(got, coeffs) << "nC " << nC << " trial " << trial;
                EXPECT_EQ(br.Read(16), 0xFFFFu) << "the whole block was consumed";
            }
        }
    }
}

TEST(H264CavlcTest, RefusedCodes) {
    int16_t lv[16];
    uint8_t sp[16];
    {  // coeff_token with 15 leading zeros at nC 0
        BitWriter w;
        // The longest codes in this table have 14 leading zeros, so 15 match no entry.
        w.Put(0, 15);
        w.Put(0xFFFF, 16);
        H264BitReader br;
        br.Init(w.Bytes().data(), w.Bytes().size());
        EXPECT_EQ(H264ReadResidualBlock(br, lv, sp, 0, 16), -1);
    }
    {  // level_prefix of 16 zeros: TotalCoeff 1, no trailing ones (000101)
        BitWriter w;
        w.Put(5, 6);
        w.Put(0, 16);
        // The ones end the zero run, so the refusal comes from the prefix length and not from
        // running out of data.
        w.Put(0xFFFF, 16);
        H264BitReader br;
        br.Init(w.Bytes().data(), w.Bytes().size());
        EXPECT_EQ(H264ReadResidualBlock(br, lv, sp, 0, 16), -1);
    }
    {  // nC >= 8 with more trailing ones than coefficients
        BitWriter w;
        // The upper four bits hold TotalCoeff - 1 = 0 and the lower two hold 2. Fixed-length codes
        // can express this contradiction, so the reader has to check for it.
        w.Put(0x02, 6);  // TotalCoeff 1, TrailingOnes 2
        H264BitReader br;
        br.Init(w.Bytes().data(), w.Bytes().size());
        EXPECT_EQ(H264ReadResidualBlock(br, lv, sp, 8, 16), -1);
    }
}

}  // namespace
