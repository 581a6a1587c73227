/*
 * Builds H.264 parameter-set and slice units bit by bit, and checks decoded macroblocks against
 * the same sample formulas that filled them. WriteSps, WritePps and WriteSlice each collect a
 * payload in a BitWriter and hand it to MakeNal. A slice must be written with the Sps and Pps
 * values of the sets it refers to, because they fix field widths and decide which fields exist.
 * Intra slices carry samples from LumaOf, CbOf and CrOf, and MbIs recomputes those values, so no
 * state is kept between calls.
 */
#include "tests/h264/H264StreamWriter.h"

#include "tests/h264/H264TestSupport.h"

namespace kat {

uint8_t LumaOf(int content, int mb) {
    // Content 2, macroblock 3 gives 16 + 46 + 15 = 77. For macroblocks 0 to 7 the sum fits a byte
    // up to content 8; from 9 on it can wrap.
    return uint8_t(16 + content * 23 + mb * 5);
}
uint8_t CbOf(int content, int mb) {
    return uint8_t(40 + content * 11 + mb * 7);
}
uint8_t CrOf(int content, int mb) {
    return uint8_t(200 - content * 13 - mb * 3);
}

std::vector<uint8_t> WriteSps(const Sps& s) {
    BitWriter w;
    w.Put(66, 8);
    w.Put(0xC0, 8);
    w.Put(10, 8);  // level 1.0
    w.Ue(0);
    w.Ue(uint64_t(s.log2MaxFrameNumMinus4));
    w.Ue(uint64_t(s.pocType));
    if (s.pocType == 0) w.Ue(uint64_t(s.log2MaxPocLsbMinus4));
    if (s.pocType == 1) {
        w.PutBit(s.deltaAlwaysZero);
        w.Se(s.offsetNonRef);
        w.Se(s.offsetTopBottom);
        w.Ue(s.cycle.size());
        for (int v : s.cycle) w.Se(v);
    }
    w.Ue(uint64_t(s.numRefFrames));
    w.PutBit(s.gaps);
    w.Ue(kWidthMbs - 1);
    w.Ue(kHeightMbs - 1);
    w.PutBit(1);  // frame_mbs_only
    w.PutBit(1);  // direct_8x8_inference
    w.PutBit(0);  // no cropping
    w.PutBit(0);  // no VUI
    w.Trailing();
    return MakeNal(3, 7, w.Bytes());
}

std::vector<uint8_t> WritePps(const Pps& p) {
    BitWriter w;
    w.Ue(0);
    w.Ue(0);
    w.PutBit(0);  // CAVLC
    // With this flag at 0 a slice has no bottom-field POC delta, so WriteSlice writes deltaPoc0
    // alone.
    w.PutBit(0);
    w.Ue(0);
    w.Ue(uint64_t(p.numRefIdxDefault - 1));
    w.Ue(0);
    w.PutBit(0);
    w.Put(0, 2);
    w.Se(0);
    w.Se(0);
    w.Se(0);
    w.PutBit(1);  // deblocking control present
    w.PutBit(0);
    w.PutBit(0);
    w.Trailing();
    return MakeNal(3, 8, w.Bytes());
}

std::vector<uint8_t> WriteSlice(const Sps& s, const Pps& p, const Slice& sl) {
    BitWriter w;
    w.Ue(uint64_t(sl.firstMb));
    w.Ue(sl.intra ? 7 : 5);
    w.Ue(0);
    w.Put(uint32_t(sl.frameNum), s.log2MaxFrameNumMinus4 + 4);
    if (sl.idr) w.Ue(uint64_t(sl.idrPicId));
    if (s.pocType == 0) w.Put(uint32_t(sl.pocLsb), s.log2MaxPocLsbMinus4 + 4);
    if (s.pocType == 1 && !s.deltaAlwaysZero) w.Se(sl.deltaPoc0);
    int active = p.numRefIdxDefault;
    if (!sl.intra) {
        w.PutBit(sl.numRefIdxActive != 0);
        if (sl.numRefIdxActive) {
            w.Ue(uint64_t(sl.numRefIdxActive - 1));
            active = sl.numRefIdxActive;
        }
        w.PutBit(!sl.reorder.empty());
        if (!sl.reorder.empty()) {
            for (const Reorder& r : sl.reorder) {
                w.Ue(uint64_t(r.idc));
                w.Ue(uint64_t(r.value));
            }
            w.Ue(3);
        }
    }
    if (sl.refIdc) {
        if (sl.idr) {
            w.PutBit(0);
            w.PutBit(sl.longTermRef);
        } else {
            w.PutBit(sl.adaptive);
            if (sl.adaptive) {
                for (const Mmco& m : sl.mmco) {
                    w.Ue(uint64_t(m.op));
                    // Operands follow the operation: 3 takes both a and b, 6 only b, and 5 none.
                    if (m.op == 1 || m.op == 3 || m.op == 2 || m.op == 4) w.Ue(uint64_t(m.a));
                    if (m.op == 3 || m.op == 6) w.Ue(uint64_t(m.b));
                }
                w.Ue(0);
            }
        }
    }
    w.Se(0);  // slice_qp_delta
    w.Ue(1);  // deblocking off: samples stay exactly as predicted
    if (sl.damaged) {
        w.Ue(0);
        w.Ue(40);  // no such macroblock type
    } else if (sl.intra) {
        for (int mb = sl.firstMb; mb < sl.endMb; ++mb) {
            // I_PCM samples start on a byte boundary, so zero bits pad the gap after the type.
            w.Ue(25);  // I_PCM
            while (w.BitCount() % 8) w.PutBit(0);
            for (int i = 0; i < 256; ++i) w.Put(LumaOf(sl.content, mb), 8);
            for (int i = 0; i < 64; ++i) w.Put(CbOf(sl.content, mb), 8);
            for (int i = 0; i < 64; ++i) w.Put(CrOf(sl.content, mb), 8);
        }
    } else {
        for (int mb = sl.firstMb; mb < sl.endMb;) {
            int run = 0;
            while (mb + run < sl.endMb && sl.refIdx[size_t(mb + run - sl.firstMb)] < 0) ++run;
            // The run is written even when it is 0 or reaches the end of the slice. For refIdx
            // {-1, -1, 0, -1} this gives run 2, one coded macroblock, then run 1 and the break.
            w.Ue(uint64_t(run));
            mb += run;
            if (mb >= sl.endMb) break;
            const int ref = sl.refIdx[size_t(mb - sl.firstMb)];
            w.Ue(0);  // P_L0_16x16
            // The index is coded by list size: nothing for one entry, an inverted bit for two, ue
            // for more.
            if (active == 2) w.PutBit(!ref);
            if (active > 2) w.Ue(uint64_t(ref));
            // Only vector differences are sent. All vectors in the slice are zero, so their
            // prediction is zero too.
            w.Se(0);
            w.Se(0);
            w.Ue(0);  // coded_block_pattern 0
            ++mb;
        }
    }
    w.Trailing();
    return MakeNal(sl.refIdc, sl.idr ? 5 : 1, w.Bytes());
}

bool MbIs(const H264FrameDesc& d, int mb, int content) {
    const int x0 = (mb % kWidthMbs) * 16;
    const int y0 = (mb / kWidthMbs) * 16;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (d.planeY[(y0 + y) * d.pitchY + x0 + x] != LumaOf(content, mb)) return false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Chroma is halved both ways: macroblock 6 starts at luma (32, 16) and chroma (16, 8).
            const int i = (y0 / 2 + y) * d.pitchUV + x0 / 2 + x;
            if (d.planeU[i] != CbOf(content, mb) || d.planeV[i] != CrOf(content, mb)) return false;
        }
    return true;
}

}  // namespace kat
