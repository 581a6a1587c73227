// Known-answer streams from the test-side writer: reference marking, list
// modification, frame-number gaps, picture order and concealment, each
// checked against the pictures the stream must produce.
#include <gtest/gtest.h>

#include "tests/h264/H264StreamWriter.h"

namespace {

using kat::Mmco;
using kat::Reorder;
using kat::Slice;

class Stream {
  public:
    explicit Stream(bool noDelay, kat::Sps sps = {}, kat::Pps pps = {}) : sps_(sps), pps_(pps) {
        ctx_ = H264DecCreate();
        const int32_t nd = noDelay ? 1 : 0;
        H264DecSetParam(ctx_, H264_PARAM_NO_DELAY, &nd);
        H264DecGetParam(ctx_, H264_PARAM_FRAME_DESC, &desc_);
    }
    ~Stream() { H264DecDestroy(ctx_); }

    // Decodes one picture made of the given slices (parameter sets first
    // when it is the first picture); returns the decoder's result.
    int32_t Picture(std::initializer_list<Slice> slices) {
        std::vector<uint8_t> au;
        if (first_) {
            au = kat::WriteSps(sps_);
            const auto pps = kat::WritePps(pps_);
            au.insert(au.end(), pps.begin(), pps.end());
            first_ = false;
        }
        for (const Slice& s : slices) {
            const auto nal = kat::WriteSlice(sps_, pps_, s);
            au.insert(au.end(), nal.begin(), nal.end());
        }
        H264DecIO io{};
        io.inBuf = au.data();
        io.inSize = uint32_t(au.size());
        const int32_t r = H264DecDecode(ctx_, &io);
        EXPECT_EQ(io.inSize, au.size());
        return r;
    }
    int32_t Drain() {
        H264DecIO io{};
        return H264DecDecode(ctx_, &io);
    }
    // Content id of each macroblock of the described picture (-1 = none).
    std::vector<int> Contents(int maxContent = 20) const {
        std::vector<int> out;
        for (int mb = 0; mb < kat::kMbs; ++mb) {
            int found = -1;
            for (int c = 0; c <= maxContent && found < 0; ++c)
                if (kat::MbIs(*desc_, mb, c)) found = c;
            out.push_back(found);
        }
        return out;
    }
    // Content id when the whole picture is one picture's samples, else -1.
    int Whole() const {
        const auto c = Contents();
        for (int v : c)
            if (v != c[0]) return -1;
        return c[0];
    }
    const H264FrameDesc& Desc() const { return *desc_; }

  private:
    kat::Sps sps_;
    kat::Pps pps_;
    H264DecContext* ctx_;
    H264FrameDesc* desc_ = nullptr;
    bool first_ = true;
};

Slice I(int content, int frameNum, int refIdc = 1) {
    Slice s;
    s.content = content;
    s.frameNum = frameNum;
    s.refIdc = refIdc;
    return s;
}
Slice Idr(int content, int idrPicId = 0) {
    Slice s;
    s.idr = true;
    s.content = content;
    s.idrPicId = idrPicId;
    return s;
}
// A non-reference P picture whose macroblock m copies from reference refs[m % size].
Slice P(int frameNum, int active, std::vector<int> refs) {
    Slice s;
    s.intra = false;
    s.refIdc = 0;
    s.frameNum = frameNum;
    s.numRefIdxActive = active;
    for (int m = 0; m < kat::kMbs; ++m) s.refIdx.push_back(refs[size_t(m) % refs.size()]);
    return s;
}
std::vector<int> Repeat(std::vector<int> v) {
    std::vector<int> out;
    for (int m = 0; m < kat::kMbs; ++m) out.push_back(v[size_t(m) % v.size()]);
    return out;
}

TEST(H264KnownAnswer, MemoryManagementOperationsAndListModification) {
    Stream s(true);
    ASSERT_EQ(s.Picture({Idr(0)}), 1);
    EXPECT_EQ(s.Whole(), 0);
    ASSERT_EQ(s.Picture({I(1, 1)}), 1);
    Slice i2 = I(2, 2);
    i2.adaptive = true;
    i2.mmco = {{3, 1, 0}};  // picture 0 (PicNum 2 - 2) becomes long-term 0
    ASSERT_EQ(s.Picture({i2}), 1);
    ASSERT_EQ(s.Picture({P(3, 3, {0, 1, 2})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({2, 1, 0}));

    Slice i4 = I(4, 3);
    i4.adaptive = true;
    i4.mmco = {{1, 1}, {6, 0, 1}};  // drop picture 1; this one becomes long-term 1
    ASSERT_EQ(s.Picture({i4}), 1);
    ASSERT_EQ(s.Picture({P(4, 3, {0, 1, 2})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({2, 0, 4}));

    Slice i6 = I(6, 4);
    i6.adaptive = true;
    i6.mmco = {{2, 0}};  // drop long-term picture 0
    ASSERT_EQ(s.Picture({i6}), 1);
    ASSERT_EQ(s.Picture({P(5, 3, {0, 1, 2})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({6, 2, 4}));

    Slice i8 = I(8, 5);
    i8.adaptive = true;
    i8.mmco = {{4, 1}};  // no long-term index above 0 survives
    ASSERT_EQ(s.Picture({i8}), 1);
    ASSERT_EQ(s.Picture({P(6, 3, {0, 1, 2})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({8, 6, 2}));

    // PicNum 6 - 4 = 2 first, then 2 + 3 = 5: pictures 2, 8, then the rest.
    Slice p = P(6, 3, {0, 1, 2});
    p.reorder = {{0, 3}, {1, 2}};
    ASSERT_EQ(s.Picture({p}), 1);
    EXPECT_EQ(s.Contents(), Repeat({2, 8, 6}));

    // Each slice builds its own list: the second slice is not reordered.
    Slice a = P(6, 3, {0, 1, 2, 0});
    a.endMb = 4;
    a.reorder = {{0, 3}};
    Slice b = P(6, 3, {0, 1, 2, 0});
    b.firstMb = 4;
    ASSERT_EQ(s.Picture({a, b}), 1);
    EXPECT_EQ(s.Contents(), (std::vector<int>{2, 8, 6, 2, 8, 6, 2, 8}));

    Slice i11 = I(11, 6);
    i11.adaptive = true;
    i11.mmco = {{5}};  // everything unmarked; numbering restarts
    ASSERT_EQ(s.Picture({i11}), 1);
    ASSERT_EQ(s.Picture({I(12, 1)}), 1);
    ASSERT_EQ(s.Picture({P(2, 2, {0, 1})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({12, 11}));
}

TEST(H264KnownAnswer, LongTermIdrAndSlidingWindow) {
    kat::Sps sps;
    sps.numRefFrames = 3;
    Stream s(true, sps);
    Slice idr = Idr(0);
    idr.longTermRef = true;
    ASSERT_EQ(s.Picture({idr}), 1);
    ASSERT_EQ(s.Picture({I(1, 1)}), 1);
    ASSERT_EQ(s.Picture({I(2, 2)}), 1);
    Slice p = P(3, 3, {0, 1, 2});
    p.reorder = {{2, 0}};  // long-term picture 0 first
    ASSERT_EQ(s.Picture({p}), 1);
    EXPECT_EQ(s.Contents(), Repeat({0, 2, 1}));
    // Three references in use: the sliding window drops the oldest short-term one.
    ASSERT_EQ(s.Picture({I(4, 3)}), 1);
    ASSERT_EQ(s.Picture({P(4, 3, {0, 1, 2})}), 1);
    EXPECT_EQ(s.Contents(), Repeat({4, 2, 0}));
}

TEST(H264KnownAnswer, FrameNumberGapsAreFilledButNeverShown) {
    kat::Sps sps;
    sps.gaps = 1;
    sps.numRefFrames = 4;
    Stream s(false, sps);
    EXPECT_EQ(s.Picture({Idr(0)}), 0);
    EXPECT_EQ(s.Picture({I(1, 1)}), 0);
    EXPECT_EQ(s.Picture({I(2, 4)}), 0);          // frames 2 and 3 are missing
    EXPECT_EQ(s.Picture({P(5, 4, {0, 3})}), 0);  // list: 4, 3, 2, 1
    std::vector<std::vector<int>> shown;
    while (s.Drain() == 1) shown.push_back(s.Contents());
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3], Repeat({2, 1}));
}

// Pictures leave in picture order count order when the output may wait.
std::vector<int> OutputOrder(Stream& s) {
    std::vector<int> order;
    while (s.Drain() == 1) order.push_back(s.Whole());
    return order;
}

TEST(H264KnownAnswer, PictureOrderType0WithWrap) {
    kat::Sps sps;
    sps.pocType = 0;
    sps.log2MaxPocLsbMinus4 = 0;  // lsb wraps at 16
    Stream s(false, sps);
    auto with = [](Slice sl, int lsb) {
        sl.pocLsb = lsb;
        return sl;
    };
    s.Picture({with(Idr(0), 0)});
    s.Picture({with(I(1, 1), 8)});
    s.Picture({with(I(2, 2, 0), 4)});
    s.Picture({with(I(3, 2, 0), 2)});
    s.Picture({with(I(4, 2), 12)});
    s.Picture({with(I(5, 3), 2)});  // 18 after the wrap
    s.Picture({with(I(6, 4), 14)});
    EXPECT_EQ(OutputOrder(s), (std::vector<int>{0, 3, 2, 1, 4, 6, 5}));
}

TEST(H264KnownAnswer, PictureOrderType1) {
    kat::Sps sps;
    sps.pocType = 1;
    sps.cycle = {4};
    sps.offsetNonRef = -2;
    Stream s(false, sps);
    auto with = [](Slice sl, int delta) {
        sl.deltaPoc0 = delta;
        return sl;
    };
    s.Picture({Idr(0)});                // 0
    s.Picture({I(1, 1)});               // 4
    s.Picture({I(2, 2, 0)});            // 2
    s.Picture({I(3, 2)});               // 8
    s.Picture({with(I(4, 3, 0), -1)});  // 5
    EXPECT_EQ(OutputOrder(s), (std::vector<int>{0, 2, 1, 4, 3}));
}

TEST(H264KnownAnswer, ResetOperationSendsEarlierPicturesOutFirst) {
    kat::Sps sps;
    sps.pocType = 0;
    Stream s(false, sps);
    auto with = [](Slice sl, int lsb) {
        sl.pocLsb = lsb;
        return sl;
    };
    s.Picture({with(Idr(0), 0)});
    s.Picture({with(I(1, 1), 10)});
    Slice reset = with(I(2, 2), 4);
    reset.adaptive = true;
    reset.mmco = {{5}};
    s.Picture({reset});
    s.Picture({with(I(3, 1), 2)});
    EXPECT_EQ(OutputOrder(s), (std::vector<int>{0, 1, 2, 3}));
}

// The reset operation also resets the previous picture's order-count state,
// so the wrap of later lsb values is judged from zero, not from the lsb the
// resetting picture carried (12 here): picture 4's lsb 4 is below picture
// 3's 6, not a wrap to 20.
TEST(H264KnownAnswer, ResetOperationRestartsPictureOrderState) {
    kat::Sps sps;
    sps.pocType = 0;
    sps.log2MaxPocLsbMinus4 = 0;  // lsb wraps at 16
    Stream s(false, sps);
    auto with = [](Slice sl, int lsb) {
        sl.pocLsb = lsb;
        return sl;
    };
    s.Picture({with(Idr(0), 0)});
    s.Picture({with(I(1, 1), 8)});
    Slice reset = with(I(2, 2), 12);
    reset.adaptive = true;
    reset.mmco = {{5}};
    s.Picture({reset});
    s.Picture({with(I(3, 1, 0), 6)});
    s.Picture({with(I(4, 1, 0), 4)});
    EXPECT_EQ(OutputOrder(s), (std::vector<int>{0, 1, 2, 4, 3}));
}

// The default reference count stays as the picture parameter set gives it,
// even above num_ref_frames - 1: it decides whether ref_idx is one bit or an
// Exp-Golomb code, so lowering it would misread valid streams.
TEST(H264KnownAnswer, DefaultReferenceCountIsNotLowered) {
    kat::Sps sps;
    sps.numRefFrames = 2;
    kat::Pps pps;
    pps.numRefIdxDefault = 3;
    Stream s(true, sps, pps);
    ASSERT_EQ(s.Picture({Idr(0)}), 1);
    ASSERT_EQ(s.Picture({I(1, 1)}), 1);
    ASSERT_EQ(s.Picture({P(2, 0, {0, 1})}), 1);  // 0: the default count, 3
    EXPECT_EQ(s.Contents(), Repeat({1, 0}));
}

bool MbFlat(const H264FrameDesc& d, int mb, int luma, int cb, int cr) {
    const int x0 = (mb % kat::kWidthMbs) * 16;
    const int y0 = (mb / kat::kWidthMbs) * 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (d.planeY[(y0 + y) * d.pitchY + x0 + x] != luma) return false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int i = (y0 / 2 + y) * d.pitchUV + x0 / 2 + x;
            if (d.planeU[i] != cb || d.planeV[i] != cr) return false;
        }
    return true;
}

TEST(H264KnownAnswer, LostSlicesAreConcealed) {
    Stream s(true);
    // First IDR without its second row: the row above is carried down.
    Slice top = Idr(0);
    top.endMb = 4;
    ASSERT_EQ(s.Picture({top}), 1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_TRUE(kat::MbIs(s.Desc(), x, 0));
        EXPECT_TRUE(MbFlat(s.Desc(), 4 + x, kat::LumaOf(0, x), kat::CbOf(0, x), kat::CrOf(0, x)))
            << x;
    }
    // A complete IDR, then another that loses its second row: copied from
    // the previous picture.
    ASSERT_EQ(s.Picture({Idr(1, 1)}), 1);
    Slice lost = Idr(2, 2);
    lost.endMb = 4;
    ASSERT_EQ(s.Picture({lost}), 1);
    EXPECT_EQ(s.Contents(), (std::vector<int>{2, 2, 2, 2, 1, 1, 1, 1}));
    // A P picture that loses its second row: the lost macroblocks follow
    // the zero motion around them and copy reference 0.
    ASSERT_EQ(s.Picture({I(3, 1)}), 1);
    Slice p = P(2, 2, {1});
    p.endMb = 4;
    ASSERT_EQ(s.Picture({p}), 1);
    EXPECT_EQ(s.Contents(), (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 3}));
    // A P picture whose only slice is damaged right after its header.
    Slice bad = P(2, 2, {1});
    bad.damaged = true;
    ASSERT_EQ(s.Picture({bad}), 1);
    EXPECT_EQ(s.Whole(), 3);
}

}  // namespace
