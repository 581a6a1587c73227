// Slice data and macroblock layer: types, prediction modes, motion vectors,
// residuals and reconstruction into the current frame store.
#include <cstring>
#include <initializer_list>

#include "codecs/h264/H264Core.h"

namespace {

// 4x4 blocks in decoding order.
constexpr uint8_t kBlkX[16] = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr uint8_t kBlkY[16] = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

// Maps the code read for a 4x4 intra macroblock to its coded block pattern. Bits 0-3 flag the four
// 8x8 luma groups and the value above them is 0 to 2 for chroma: code 0 gives 47, all luma groups
// plus chroma 2, and code 3 gives 0. Callers reject codes above 47 before indexing.
constexpr uint8_t kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                                   16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                                   8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
// The same mapping for inter macroblocks, ordered differently: here the shortest code, 0, means no
// residual at all.
constexpr uint8_t kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                   14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                   17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Rows are picked by kScaleClass and columns by QP modulo 6; UpdateScales then doubles the value
// for every full 6 steps of QP.
constexpr uint8_t kScaleV[3][6] = {
    {10, 11, 13, 14, 16, 18}, {16, 18, 20, 23, 25, 29}, {13, 14, 16, 18, 20, 23}};

// Scale class of each raster position: 0 both even, 1 both odd, 2 mixed.
constexpr uint8_t kScaleClass[16] = {0, 2, 0, 2, 2, 1, 2, 1, 0, 2, 0, 2, 2, 1, 2, 1};

// Top-right availability of 4x4 blocks inside the macroblock (raster index),
// for blocks not in the top row: the block above right was decoded earlier.
constexpr bool kTopRightInside[16] = {false, false, false, false, true, false, true, false,
                                      true,  true,  true,  false, true, false, true, false};

// Distinct from the -1 stored for intra blocks. An intra neighbour is available but has no
// reference, while -2 triggers the fallback from C to D and the rule for when only A exists.
constexpr int kUnavailable = -2;

// Motion of one neighbouring 4x4 block. Its vector must be zero when ref is kUnavailable or -1,
// because the median in PredictFrom uses the vector without looking at ref.
struct Neighbour {
    int ref;
    int mvx, mvy;
};

// Clamps c to the range spanned by a and b, which yields the middle value: for 4, -2 and 7 the
// range is -2 to 4, so the result is 4.
inline int Median(int a, int b, int c) {
    const int mx = a > b ? a : b;
    const int mn = a < b ? a : b;
    return c > mx ? mx : c < mn ? mn : c;
}

// Decodes one slice. Run walks the macroblock addresses, and for each one SetupMb must come first,
// since it sets the plane pointers, the neighbour flags and nnz_ that everything else uses.
// Parsing then fills res_ and the per-picture maps in the core, and prediction plus
// ReconstructBlock turn them into samples. Later macroblocks read those maps as their neighbours'
// data, so each macroblock type has to write its counts, intra modes and motion even when it has
// none of its own.
class SliceDecoder {
  public:
    explicit SliceDecoder(H264Core* c) : c_(c), br_(c->br), sh_(c->sliceHeader) {}
    int32_t Run();

  private:
    // Per-macroblock coefficient storage; blocks are cleared after use.
    struct Residual {
        int16_t luma[16][16];   // raster block, raster position
        int16_t chroma[8][16];  // Cb 0-3, Cr 4-7
        // Unlike nnz_, this includes a DC value that came from the separate DC blocks, because it
        // selects the inverse transform and not the code tables.
        uint8_t count[24];      // non-zero coefficients written per block
        uint8_t lastPos[24];    // position of the coefficient when count is 1
    };

    bool SetupMb();
    int32_t DecodeMb(bool skip);
    int32_t DecodeIntraMb(int mbType);
    int32_t DecodePcm();
    int32_t DecodeInterMb(int mbType);
    void DecodeSkip();
    int32_t ReadQpDelta();
    int32_t ReadLumaResidual(int cbp, bool intra16);
    int32_t ReadChromaResidual(int cbp);
    int32_t ReadBlock(int b, int nC, int maxCoeff, int16_t* dst, const int16_t* scale, int first);
    void ReconstructBlock(uint8_t* dst, int pitch, int b, int16_t* coeffs);
    void ReconstructChroma();
    void PredictChromaIntra(int mode);
    void UpdateScales();
    void FillMvCache();
    Neighbour CacheAt(int x, int y) const {
        const int i = (y + 1) * 8 + (x + 1);
        const int ref = refCache_[i];
        const bool none = ref == kUnavailable;
        return {ref, none ? 0 : mvCache_[i][0], none ? 0 : mvCache_[i][1]};
    }
    void PredictMv(int x, int y, int w, int h, int ref, int shape, int part, int* mvx, int* mvy);
    void StorePartition(int x, int y, int w, int h, int ref, int mvx, int mvy);
    void StoreMbRecords(uint8_t kind);
    void SetIntraMotion();

    H264Core* c_;
    H264BitReader& br_;
    const H264SliceHeader* sh_;
    H264FrameStore* pic_ = nullptr;
    // Stamp of the running slice. A neighbour may be used only if its entry in mbSlice holds the
    // same stamp.
    uint32_t serial_ = 0;
    int mbAddr_ = 0, mbx_ = 0, mby_ = 0;
    // With -2 the successor test in SetupMb fails even for macroblock 0, so the first macroblock
    // gets its position by division.
    int placedAddr_ = -2;  // the address mbx_ and mby_ were last set for
    int qp_ = 0;
    // QP that the scale tables were built for; -1 forces them to be built on the first call.
    int scaledQp_ = -1;
    int qpc_ = 0;
    bool availA_ = false, availB_ = false, availC_ = false, availD_ = false;
    int pitch_ = 0, cpitch_ = 0;
    uint8_t* dstY_ = nullptr;
    uint8_t* dstU_ = nullptr;
    uint8_t* dstV_ = nullptr;
    // Entries 0-15 are luma in raster order, 16-19 Cb and 20-23 Cr.
    uint8_t* nnz_ = nullptr;  // current macroblock's 24 counts
    int16_t lumaScale_[16];
    int16_t chromaScale_[16];
    // Modes of the 4x4 macroblock being parsed, in raster order; they reach the picture's i4Modes
    // only after the coded block pattern has been accepted.
    int8_t modes_[16];
    // Five rows of eight: row 0 holds the blocks above, column 0 those to the left, and columns
    // 1-4 of the other rows the macroblock itself. Columns 5-7 below row 0 stay unavailable, so a
    // lookup past the right edge fails as it must.
    int8_t refCache_[5 * 8];
    int16_t mvCache_[5 * 8][2] = {};
    H264MbFilter filter_{};
    alignas(16) Residual res_{};
    int16_t lumaDc_[16];
    int16_t chromaDc_[2][4];
};

// Rebuilds the dequantisation tables when the QP has changed. For QP 28 the column is 28 % 6 = 4
// and the shift 28 / 6 = 4, so an even-even luma position gets 16 << 4 = 256.
// filter_.chromaQpOffset must be set before the first call, as a later change to it alone would
// not trigger a rebuild.
void SliceDecoder::UpdateScales() {
    if (qp_ == scaledQp_) return;
    scaledQp_ = qp_;
    int q = qp_ + filter_.chromaQpOffset;
    // The offset can push the sum out of range, so it is clamped to 0-51 before it indexes the
    // chroma table.
    q = q < 0 ? 0 : q > 51 ? 51 : q;
    qpc_ = kH264ChromaQp[q];
    for (int i = 0; i < 16; ++i) {
        lumaScale_[i] = int16_t(kScaleV[kScaleClass[i]][qp_ % 6] << (qp_ / 6));
        chromaScale_[i] = int16_t(kScaleV[kScaleClass[i]][qpc_ % 6] << (qpc_ / 6));
    }
}

bool SliceDecoder::SetupMb() {
    const int w = c_->mbW;
    // Macroblocks come one after another: a division only at a slice start.
    if (mbAddr_ == placedAddr_ + 1) {
        // Stepping off the right edge moves to the start of the next row.
        if (++mbx_ == w) {
            mbx_ = 0;
            ++mby_;
        }
    } else {
        mbx_ = mbAddr_ % w;
        mby_ = mbAddr_ / w;
    }
    placedAddr_ = mbAddr_;
    // The position tests come first: they keep the index inside the picture and stop the last
    // macroblock of one row from passing as the left neighbour of the next. The stamp test then
    // shuts out other slices.
    availA_ = mbx_ > 0 && c_->mbSlice[mbAddr_ - 1] == serial_;
    availB_ = mby_ > 0 && c_->mbSlice[mbAddr_ - w] == serial_;
    availC_ = mby_ > 0 && mbx_ < w - 1 && c_->mbSlice[mbAddr_ - w + 1] == serial_;
    availD_ = mby_ > 0 && mbx_ > 0 && c_->mbSlice[mbAddr_ - w - 1] == serial_;
    // Stamped before any parsing, so that the following macroblocks of this slice can see this one
    // as a neighbour.
    c_->mbSlice[mbAddr_] = serial_;
    dstY_ = pic_->originY + mby_ * 16 * pitch_ + mbx_ * 16;
    dstU_ = pic_->originU + mby_ * 8 * cpitch_ + mbx_ * 8;
    dstV_ = pic_->originV + mby_ * 8 * cpitch_ + mbx_ * 8;
    nnz_ = c_->nnz + size_t(mbAddr_) * 24;
    return true;
}

// Reads one block straight into scaled coefficients and returns how many there were, or -1 on a
// bad stream. A block whose DC travels separately passes maxCoeff 15 and first 1, leaving position
// 0 free for that DC.
int32_t SliceDecoder::ReadBlock(int b, int nC, int maxCoeff, int16_t* dst, const int16_t* scale,
                                int first) {
    const int n = H264ReadScaledBlock(br_, dst, scale, nC, maxCoeff, first, &res_.lastPos[b]);
    if (n < 0) return -1;
    res_.count[b] = uint8_t(n);
    return n;
}

int32_t SliceDecoder::ReadQpDelta() {
    const int32_t d = br_.ReadSe();
    if (d < -26 || d > 25) return H264_ERR_BITSTREAM;
    // QP wraps within 0-51: from 50 a delta of 5 gives 107 % 52 = 3, and from 2 a delta of -5
    // gives 49. Adding 52 keeps the dividend positive for the smallest delta, -26.
    qp_ = (qp_ + d + 52) % 52;
    UpdateScales();
    return 0;
}

// nC from the counts of the blocks left of and above a block, where 64 marks
// an unavailable neighbour: both available give their rounded mean, one the
// other's count, none 0.
inline int NcOf(int left, int top) {
    // Counts are at most 16, so two available neighbours sum to 32 or less and only a marker
    // reaches 64. Counts 3 and 4 give 4, a 3 beside a marker gives 67 & 63 = 3, and two markers
    // give 128 & 63 = 0.
    const int sum = left + top;
    return sum < 64 ? (sum + 1) >> 1 : sum & 63;
}

// Reads the luma blocks in decoding order, since each block's code table depends on the counts of
// the blocks to its left and above. Coefficients go to res_, and the counts to nnz_ for later
// macroblocks.
int32_t SliceDecoder::ReadLumaResidual(int cbp, bool intra16) {
    // The counts must still be zeroed here, or neighbours would read those left by an earlier
    // picture. A 16x16 intra macroblock cannot take this way out, because its DC block is sent
    // even when no group is coded.
    if (!intra16 && (cbp & 15) == 0) {
        std::memset(nnz_, 0, 16);
        std::memset(res_.count, 0, 16);
        return 0;
    }
    // Counts around and inside the macroblock at (y + 1) * 8 + x + 1: row 0
    // holds the blocks above, column 0 those to the left.
    uint8_t nz[5 * 8];
    const uint8_t* above = nnz_ - 24 * c_->mbW;
    const uint8_t* leftMb = nnz_ - 24;
    for (int i = 0; i < 4; ++i) {
        // Only the nearest blocks matter: the bottom row (12-15) of the macroblock above and the
        // right column (3, 7, 11, 15) of the one to the left.
        nz[1 + i] = availB_ ? above[12 + i] : 64;
        nz[(i + 1) * 8] = availA_ ? leftMb[i * 4 + 3] : 64;
    }
    if (intra16) {
        int16_t lv[16];
        uint8_t sp[16];
        // The DC block takes its table from the neighbours of block 0 and is read before all the
        // AC blocks.
        const int n = H264ReadResidualBlock(br_, lv, sp, NcOf(nz[8], nz[1]), 16);
        if (n < 0) return H264_ERR_BITSTREAM;
        std::memset(lumaDc_, 0, sizeof(lumaDc_));
        // The zigzag table turns a scan position into a raster one, and after the inverse
        // transform the same index serves as the raster number of the block that receives the
        // value.
        for (int i = 0; i < n; ++i) lumaDc_[kH264ZigZag[sp[i]]] = lv[i];
        if (n) H264InverseLumaDc(lumaDc_, qp_);
    }
    for (int g = 0; g < 4; ++g) {
        const bool coded = cbp & (1 << g);
        for (int j = 0; j < 4; ++j) {
            const int bx = (g & 1) * 2 + (j & 1);
            const int by = (g >> 1) * 2 + (j >> 1);
            const int b = by * 4 + bx;
            const int ci = (by + 1) * 8 + bx + 1;
            int n = 0;
            if (coded) {
                const int nC = NcOf(nz[ci - 1], nz[ci - 8]);
                n = intra16 ? ReadBlock(b, nC, 15, res_.luma[b], lumaScale_, 1)
                            : ReadBlock(b, nC, 16, res_.luma[b], lumaScale_, 0);
                if (n < 0) return H264_ERR_BITSTREAM;
            } else {
                res_.count[b] = 0;
            }
            // The count recorded for neighbours leaves out the separate DC, which is why it is
            // stored before the DC is merged below.
            nz[ci] = uint8_t(n);
            nnz_[b] = uint8_t(n);
            if (intra16 && lumaDc_[b]) {
                // Merging the DC raises only the reconstruction count. With no AC the count goes
                // from 0 to 1 and lastPos must be set to 0 to select the DC-only path; with one AC
                // it becomes 2 and the full transform runs.
                res_.luma[b][0] = lumaDc_[b];
                if (++res_.count[b] == 1) res_.lastPos[b] = 0;
            }
        }
    }
    return 0;
}

// The chroma part of the pattern means 0 for nothing, 1 for DC only, and 2 for DC and AC. The
// stream holds both DC blocks first, then the AC blocks of Cb and then of Cr, hence the two
// separate loops.
int32_t SliceDecoder::ReadChromaResidual(int cbp) {
    const int chromaCbp = cbp >> 4;
    // Cleared up front, so that blocks without AC show a count of zero both to neighbours and to
    // ReconstructBlock, whichever way the function ends.
    for (int b = 16; b < 24; ++b) {
        res_.count[b] = 0;
        nnz_[b] = 0;
    }
    if (chromaCbp == 0) return 0;
    for (int comp = 0; comp < 2; ++comp) {
        int16_t lv[16];
        uint8_t sp[16];
        // An nC of -1 selects the table reserved for the 2x2 chroma DC block, which does not
        // depend on neighbours.
        const int n = H264ReadResidualBlock(br_, lv, sp, -1, 4);
        if (n < 0) return H264_ERR_BITSTREAM;
        int16_t* dc = chromaDc_[comp];
        dc[0] = dc[1] = dc[2] = dc[3] = 0;
        // No zigzag here: the scan position is already the number of the 4x4 block that gets the
        // DC.
        for (int i = 0; i < n; ++i) dc[sp[i]] = lv[i];
        if (n) H264InverseChromaDc(dc, qpc_);
    }
    const uint8_t* above = nnz_ - 24 * c_->mbW;
    const uint8_t* leftMb = nnz_ - 24;
    for (int comp = 0; comp < 2; ++comp) {
        const int base = 16 + comp * 4;
        // As for luma, at (y + 1) * 3 + x + 1.
        uint8_t nz[3 * 3];
        for (int i = 0; i < 2; ++i) {
            // Each component is 2x2 blocks, so the row above is its blocks 2 and 3, and the left
            // column its blocks 1 and 3.
            nz[1 + i] = availB_ ? above[base + 2 + i] : 64;
            nz[(i + 1) * 3] = availA_ ? leftMb[base + i * 2 + 1] : 64;
        }
        for (int blk = 0; blk < 4; ++blk) {
            const int b = base + blk;
            if (chromaCbp & 2) {
                const int ci = ((blk >> 1) + 1) * 3 + (blk & 1) + 1;
                const int n = ReadBlock(b, NcOf(nz[ci - 1], nz[ci - 3]), 15,
                                        res_.chroma[comp * 4 + blk], chromaScale_, 1);
                if (n < 0) return H264_ERR_BITSTREAM;
                nz[ci] = uint8_t(n);
                nnz_[b] = uint8_t(n);
            }
            const int16_t dc = chromaDc_[comp][blk];
            if (dc) {
                res_.chroma[comp * 4 + blk][0] = dc;
                if (++res_.count[b] == 1) res_.lastPos[b] = 0;
            }
        }
    }
    return 0;
}

// Adds one residual block to the prediction already in dst by the cheapest path its count allows:
// nothing, DC only, a single coefficient, or the full transform. The prediction must be in place
// beforehand.
void SliceDecoder::ReconstructBlock(uint8_t* dst, int pitch, int b, int16_t* coeffs) {
    const int n = res_.count[b];
    if (n == 0) return;
    if (n == 1 && res_.lastPos[b] == 0) {
        c_->dsp.idctDcAdd(dst, pitch, coeffs);
    } else if (n == 1) {
        const int pos = res_.lastPos[b];
        H264AddSingleCoefficient(dst, pitch, pos, coeffs[pos]);
        // The helper gets the coefficient by value, so the stored one is cleared here; res_ has to
        // be all zero again before the block is next read.
        coeffs[pos] = 0;
    } else {
        c_->dsp.idctAdd(dst, pitch, coeffs);
    }
    res_.count[b] = 0;
}

void SliceDecoder::ReconstructChroma() {
    for (int comp = 0; comp < 2; ++comp) {
        uint8_t* base = comp ? dstV_ : dstU_;
        for (int blk = 0; blk < 4; ++blk) {
            uint8_t* dst = base + (blk >> 1) * 4 * cpitch_ + (blk & 1) * 4;
            ReconstructBlock(dst, cpitch_, 16 + comp * 4 + blk, res_.chroma[comp * 4 + blk]);
        }
    }
}

// Slots 19-22 are modes 0-3. Mode 0 averages the edge samples and needs a variant when some are
// missing: 23 without the row above, 24 without the left column, 25 with neither.
void SliceDecoder::PredictChromaIntra(int mode) {
    int slot = 19 + mode;
    if (mode == 0) {
        if (!availA_ && !availB_)
            slot = 25;
        else if (!availA_)
            slot = 24;
        else if (!availB_)
            slot = 23;
    }
    c_->dsp.intra[slot](dstU_, dstU_ - 1, dstU_ - cpitch_, cpitch_, cpitch_, 0);
    c_->dsp.intra[slot](dstV_, dstV_ - 1, dstV_ - cpitch_, cpitch_, cpitch_, 0);
}

// Keeps what later stages need to know about the macroblock. For PCM the QP is left alone, as
// DecodePcm has already recorded 0 there.
void SliceDecoder::StoreMbRecords(uint8_t kind) {
    c_->mbKind[mbAddr_] = kind;
    c_->mbFilter[mbAddr_] = filter_;
    if (kind != kMbIPcm) c_->mbQp[mbAddr_] = uint8_t(qp_);
}

// Raw samples follow from the next byte boundary: 256 luma, then 64 Cb and 64 Cr. No prediction or
// residual is involved.
int32_t SliceDecoder::DecodePcm() {
    while (!br_.ByteAligned()) br_.Read1();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) dstY_[y * pitch_ + x] = uint8_t(br_.Read(8));
    for (uint8_t* plane : {dstU_, dstV_})
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) plane[y * cpitch_ + x] = uint8_t(br_.Read(8));
    // Neighbours must treat a PCM macroblock as having full blocks when they choose their code
    // tables.
    std::memset(nnz_, 16, 24);
    // Only the recorded QP becomes 0; qp_ keeps its value, so the next QP delta still builds on
    // the macroblock before this one.
    c_->mbQp[mbAddr_] = 0;
    std::memset(c_->i4Modes + size_t(mbAddr_) * 16, 2, 16);
    return 0;
}

void SliceDecoder::SetIntraMotion() {
    const int stride = 4 * c_->mbW;
    for (int y = 0; y < 4; ++y) {
        const int mi = (mby_ * 4 + y) * stride + mbx_ * 4;
        // 0xFF is -1 as a signed byte: available to motion prediction, but matching no reference.
        std::memset(c_->refIdx + mi, 0xFF, 4);
        std::memset(c_->refPic + mi, 0xFF, 4);
        std::memset(c_->mv + 2 * mi, 0, 8 * sizeof(int16_t));
    }
}

// Takes types 0 (4x4 prediction), 1-24 (16x16) and 25 (PCM). Except for PCM, the whole macroblock
// is parsed before any sample is written, so a stream error found while parsing leaves its pixels
// untouched.
int32_t SliceDecoder::DecodeIntraMb(int mbType) {
    SetIntraMotion();
    int8_t* modes = c_->i4Modes + size_t(mbAddr_) * 16;
    if (mbType == 25) {
        int32_t r = DecodePcm();
        StoreMbRecords(kMbIPcm);
        return r;
    }
    const bool i4 = mbType == 0;
    int cbp = 0;
    int predMode16 = 0;
    if (i4) {
        const int8_t* leftModes = availA_ ? modes - 16 : nullptr;
        const int8_t* topModes = availB_ ? modes - 16 * c_->mbW : nullptr;
        for (int k = 0; k < 16; ++k) {
            const int bx = kBlkX[k];
            const int by = kBlkY[k];
            int a = bx > 0 ? modes_[by * 4 + bx - 1] : leftModes ? leftModes[by * 4 + 3] : -1;
            int b = by > 0 ? modes_[(by - 1) * 4 + bx] : topModes ? topModes[12 + bx] : -1;
            // If either neighbour is missing the predicted mode is 2, DC. Macroblocks that are not
            // 4x4 intra store 2 in i4Modes, so they need no special case here.
            int pred = (a < 0 || b < 0) ? 2 : (a < b ? a : b);
            if (!br_.Read1()) {
                const int rem = int(br_.Read(3));
                // The flag already covers the case equal to the prediction, so the three bits skip
                // that value: with a prediction of 4, a 3 stays 3 and a 4 becomes 5. That lets 7
                // reach mode 8.
                pred = rem < pred ? rem : rem + 1;
            }
            modes_[by * 4 + bx] = int8_t(pred);
        }
    } else {
        // The type packs three fields. For type 18, 17 % 4 gives mode 1, 17 / 4 % 3 gives chroma 1
        // and so a pattern of 16, and being at least 13 adds all luma groups, for 31.
        predMode16 = (mbType - 1) % 4;
        cbp = ((mbType - 1) / 4 % 3) << 4;
        if (mbType >= 13) cbp |= 15;
    }
    const uint32_t chromaMode = br_.ReadUe();
    if (chromaMode > 3) return H264_ERR_BITSTREAM;
    if (i4) {
        const uint32_t code = br_.ReadUe();
        if (code > 47) return H264_ERR_BITSTREAM;
        cbp = kCbpIntra[code];
        std::memcpy(modes, modes_, 16);
    } else {
        std::memset(modes, 2, 16);
    }
    // A 16x16 macroblock carries a QP delta even with an empty pattern, because its DC block still
    // needs a QP.
    if (cbp || !i4) {
        int32_t r = ReadQpDelta();
        if (r) return r;
    }
    if (ReadLumaResidual(cbp, !i4)) return H264_ERR_BITSTREAM;
    if (ReadChromaResidual(cbp)) return H264_ERR_BITSTREAM;

    if (i4) {
        // Each block is predicted and completed before the next, since the next one predicts from
        // these finished samples. The order must be the decoding order for the same reason.
        for (int k = 0; k < 16; ++k) {
            const int bx = kBlkX[k];
            const int by = kBlkY[k];
            const int b = by * 4 + bx;
            uint8_t* dst = dstY_ + by * 4 * pitch_ + bx * 4;
            const bool left = bx > 0 || availA_;
            const bool top = by > 0 || availB_;
            bool topRight;
            // In the top row, blocks 0-2 look into the macroblock above and block 3 into the one
            // above and to the right.
            if (by == 0)
                topRight = bx < 3 ? availB_ : availC_;
            else
                topRight = kTopRightInside[b];
            int mode = modes_[b];
            // Slots 7-15 are modes 0-8. The DC variants are 16 without the row above, 17 without
            // the left column, and 18 with neither.
            int slot = 7 + mode;
            if (mode == 2) {
                if (!left && !top)
                    slot = 18;
                else if (!left)
                    slot = 17;
                else if (!top)
                    slot = 16;
            }
            c_->dsp.intra[slot](dst, dst - 1, dst - pitch_, pitch_, pitch_,
                                topRight ? 0 : kH264NoTopRight);
            ReconstructBlock(dst, pitch_, b, res_.luma[b]);
        }
    } else {
        // Slots 0-3 are the plain modes; 4, 5 and 6 are DC without the row above, without the left
        // column, and with neither.
        int slot = predMode16;
        if (predMode16 == 2) {
            if (!availA_ && !availB_)
                slot = 6;
            else if (!availA_)
                slot = 5;
            else if (!availB_)
                slot = 4;
        }
        c_->dsp.intra[slot](dstY_, dstY_ - 1, dstY_ - pitch_, pitch_, pitch_, 0);
        // The prediction covers the whole macroblock and is already written, so block order does
        // not matter here and raster order will do.
        for (int b = 0; b < 16; ++b)
            ReconstructBlock(dstY_ + (b >> 2) * 4 * pitch_ + (b & 3) * 4, pitch_, b, res_.luma[b]);
    }
    PredictChromaIntra(int(chromaMode));
    ReconstructChroma();
    StoreMbRecords(i4 ? kMbI4x4 : kMbI16x16);
    return 0;
}

// Must run before the first PredictMv of a macroblock. Resetting the inner entries matters as much
// as loading the edges: a partition not yet decoded has to look unavailable, so that C falls back
// to D.
void SliceDecoder::FillMvCache() {
    // Everything starts unavailable (the vectors of unavailable entries read
    // as zero, whatever is stored); then the row above (D, B, C) and the left
    // column come in whole entries.
    std::memset(refCache_, uint8_t(kUnavailable), sizeof(refCache_));
    const int stride = 4 * c_->mbW;
    // Index of the left block in the bottom row of the macroblock above. With 10 macroblocks per
    // row, mbx_ 2 and mby_ 1, it is 3 * 40 + 8 = 128.
    const int above = (mby_ * 4 - 1) * stride + mbx_ * 4;
    auto load = [&](int ci, int i) {
        refCache_[ci] = c_->refIdx[i];
        std::memcpy(mvCache_[ci], c_->mv + 2 * i, 4);
    };
    if (availB_) {
        std::memcpy(refCache_ + 1, c_->refIdx + above, 4);
        std::memcpy(mvCache_[1], c_->mv + 2 * above, 16);
    }
    if (availD_) load(0, above - 1);
    if (availC_) load(5, above + 4);
    if (availA_) {
        const int left = mby_ * 4 * stride + mbx_ * 4 - 1;
        for (int y = 0; y < 4; ++y) load((y + 1) * 8, left + y * stride);
    }
}

// The vector predictor from neighbours A, B and C (or D). shape: 0 generic,
// 1 16x8, 2 8x16; part: partition index for the directional rules.
inline void PredictFrom(const Neighbour& a, const Neighbour& b, const Neighbour& cc, int ref,
                        int shape, int part, int* mvx, int* mvy) {
    // Directional shortcuts: the upper 16x8 half prefers B and the lower one A. They apply only if
    // that neighbour uses the same reference; otherwise the general rules below decide.
    if (shape == 1) {
        if (part == 0 && b.ref == ref) {
            *mvx = b.mvx;
            *mvy = b.mvy;
            return;
        }
        if (part == 1 && a.ref == ref) {
            *mvx = a.mvx;
            *mvy = a.mvy;
            return;
        }
    } else if (shape == 2) {
        // For 8x16 the left half prefers A and the right half C.
        if (part == 0 && a.ref == ref) {
            *mvx = a.mvx;
            *mvy = a.mvy;
            return;
        }
        if (part == 1 && cc.ref == ref) {
            *mvx = cc.mvx;
            *mvy = cc.mvy;
            return;
        }
    }
    // Along the top edge of a slice only A may exist, and its vector is then taken even if its
    // reference differs. Intra neighbours hold -1 and count as available, so they block this rule.
    if (b.ref == kUnavailable && cc.ref == kUnavailable && a.ref != kUnavailable) {
        *mvx = a.mvx;
        *mvy = a.mvy;
        return;
    }
    const int matches = (a.ref == ref) + (b.ref == ref) + (cc.ref == ref);
    // Exactly one neighbour with the same reference decides alone; with none, two or three, each
    // component takes the median.
    if (matches == 1) {
        const Neighbour& n = a.ref == ref ? a : b.ref == ref ? b : cc;
        *mvx = n.mvx;
        *mvy = n.mvy;
        return;
    }
    *mvx = Median(a.mvx, b.mvx, cc.mvx);
    *mvy = Median(a.mvy, b.mvy, cc.mvy);
}

// Positions and sizes are in 4x4 blocks relative to the macroblock. The result depends on
// refCache_ and mvCache_ holding every earlier partition, so calls must alternate with
// StorePartition in decoding order.
void SliceDecoder::PredictMv(int x, int y, int w, int h, int ref, int shape, int part, int* mvx,
                             int* mvy) {
    (void)h;
    const Neighbour a = CacheAt(x - 1, y);
    const Neighbour b = CacheAt(x, y - 1);
    Neighbour cc = CacheAt(x + w, y - 1);
    if (cc.ref == kUnavailable) cc = CacheAt(x - 1, y - 1);
    PredictFrom(a, b, cc, ref, shape, part, mvx, mvy);
}

// Copies of one 4-byte value into w (1, 2 or 4) consecutive slots.
template <typename T>
inline void Spread(T* dst, uint32_t v, int w) {
    static_assert(sizeof(T) == 4 || sizeof(T) == 1);
    if constexpr (sizeof(T) == 4) {
        // The multiplication puts a copy of v into both 32-bit halves, so one 8-byte copy fills
        // two slots.
        const uint64_t two = uint64_t(v) * 0x100000001ull;
        if (w == 4) {
            std::memcpy(dst, &two, 8);
            std::memcpy(dst + 2, &two, 8);
        } else if (w == 2) {
            std::memcpy(dst, &two, 8);
        } else {
            std::memcpy(dst, &v, 4);
        }
    } else {
        // For bytes, v must already hold the value in all four of its bytes; then any leading part
        // of it is correct.
        if (w == 4)
            std::memcpy(dst, &v, 4);
        else if (w == 2)
            std::memcpy(dst, &v, 2);
        else
            std::memcpy(dst, &v, 1);
    }
}

// Lets Spread count its width in whole vectors instead of single components.
struct MvPair {
    int16_t v[2];
};

// Records a partition's motion in the cache, for the next partitions, and in the picture's maps,
// for later macroblocks, then predicts its samples.
void SliceDecoder::StorePartition(int x, int y, int w, int h, int ref, int mvx, int mvy) {
    const int stride = 4 * c_->mbW;
    // An empty list entry is replaced by entry 0 for the recorded picture, and if that is empty
    // too the picture is recorded as -1.
    const H264FrameStore* rp = ref >= 0 && ref < 16 ? c_->refPicList0[ref] : nullptr;
    if (!rp) rp = c_->refPicList0[0];
    const int8_t picId = rp ? int8_t(rp->index) : int8_t(-1);
    const int16_t mv[2] = {int16_t(mvx), int16_t(mvy)};
    uint32_t mvWord;
    std::memcpy(&mvWord, mv, 4);
    const uint32_t refWord = uint8_t(ref) * 0x01010101u;
    const uint32_t picWord = uint8_t(picId) * 0x01010101u;
    for (int j = 0; j < h; ++j) {
        const int ci = (y + j + 1) * 8 + (x + 1);
        const int mi = (mby_ * 4 + y + j) * stride + mbx_ * 4 + x;
        Spread(refCache_ + ci, refWord, w);
        Spread(reinterpret_cast<MvPair*>(mvCache_[ci]), mvWord, w);
        Spread(c_->refIdx + mi, refWord, w);
        Spread(c_->refPic + mi, picWord, w);
        Spread(reinterpret_cast<MvPair*>(c_->mv + 2 * mi), mvWord, w);
    }
    H264PredictPartition(c_, ref, w * 4, h * 4, mbx_ * 16 + x * 4, mby_ * 16 + y * 4, mv);
}

// A skipped macroblock is one 16x16 partition with reference 0 and no residual. Its vector is zero
// if A or B is missing or if either uses reference 0 with a zero vector; otherwise it is the
// generic prediction.
void SliceDecoder::DecodeSkip() {
    // The few neighbours a skip needs come straight from the picture's maps,
    // without filling the whole cache (StorePartition's writes to it are
    // left for the next macroblock's fill to replace).
    int mvx = 0;
    int mvy = 0;
    if (availA_ && availB_) {
        const int stride = 4 * c_->mbW;
        const int first = mby_ * 4 * stride + mbx_ * 4;
        auto at = [&](int i) { return Neighbour{c_->refIdx[i], c_->mv[2 * i], c_->mv[2 * i + 1]}; };
        const Neighbour a = at(first - 1);
        const Neighbour b = at(first - stride);
        const bool zeroA = a.ref == 0 && a.mvx == 0 && a.mvy == 0;
        const bool zeroB = b.ref == 0 && b.mvx == 0 && b.mvy == 0;
        if (!zeroA && !zeroB) {
            const Neighbour cc = availC_   ? at(first - stride + 4)
                                 : availD_ ? at(first - stride - 1)
                                           : Neighbour{kUnavailable, 0, 0};
            PredictFrom(a, b, cc, 0, 0, 0, &mvx, &mvy);
        }
    }
    StorePartition(0, 0, 4, 4, 0, int16_t(mvx), int16_t(mvy));
    std::memset(nnz_, 0, 24);
    std::memset(c_->i4Modes + size_t(mbAddr_) * 16, 2, 16);
    StoreMbRecords(kMbPSkip);
}

// The stream gives all sub-types first, then all reference indices, and then the vector
// differences, so the first two are collected before any partition is predicted. Samples are
// predicted as the vectors arrive and the residual is added last.
int32_t SliceDecoder::DecodeInterMb(int mbType) {
    FillMvCache();
    const int numRef = sh_->numRefIdxActive;
    int subTypes[4] = {0, 0, 0, 0};
    int refs[4] = {0, 0, 0, 0};
    const int parts = mbType == 0 ? 1 : mbType < 3 ? 2 : 4;
    if (mbType >= 3) {
        for (int& t : subTypes) {
            const uint32_t v = br_.ReadUe();
            if (v > 3) return H264_ERR_BITSTREAM;
            t = int(v);
        }
    }
    // With a single active reference no index is sent, and type 4 implies index 0 throughout; refs
    // keeps its zeros in both cases.
    if (numRef > 1 && mbType != 4) {
        for (int p = 0; p < parts; ++p) {
            const uint32_t v = br_.ReadTe(numRef - 1);
            if (v >= uint32_t(numRef)) return H264_ERR_BITSTREAM;
            refs[p] = int(v);
        }
    }
    auto readMvd = [&](int* dx, int* dy) {
        *dx = br_.ReadSe();
        *dy = br_.ReadSe();
    };
    // Vectors are 16-bit; sums wrap rather than overflow.
    auto add16 = [](int a, int b) { return int16_t(uint32_t(a) + uint32_t(b)); };
    int mvx, mvy, dx, dy;
    if (mbType == 0) {
        PredictMv(0, 0, 4, 4, refs[0], 0, 0, &mvx, &mvy);
        readMvd(&dx, &dy);
        StorePartition(0, 0, 4, 4, refs[0], add16(mvx, dx), add16(mvy, dy));
    } else if (mbType == 1) {
        // The second half is predicted only after the first is stored, because it may use the
        // first half's vector.
        for (int p = 0; p < 2; ++p) {
            PredictMv(0, p * 2, 4, 2, refs[p], 1, p, &mvx, &mvy);
            readMvd(&dx, &dy);
            StorePartition(0, p * 2, 4, 2, refs[p], add16(mvx, dx), add16(mvy, dy));
        }
    } else if (mbType == 2) {
        for (int p = 0; p < 2; ++p) {
            PredictMv(p * 2, 0, 2, 4, refs[p], 2, p, &mvx, &mvy);
            readMvd(&dx, &dy);
            StorePartition(p * 2, 0, 2, 4, refs[p], add16(mvx, dx), add16(mvy, dy));
        }
    } else {
        for (int s = 0; s < 4; ++s) {
            const int x0 = (s & 1) * 2;
            const int y0 = (s >> 1) * 2;
            const int t = subTypes[s];
            // Sub-types 0-3 are 8x8, 8x4, 4x8 and 4x4, measured here in 4x4 blocks. Sub-type 2 in
            // group 1 gives w 1, h 2 and n 2, so its parts start at (2, 0) and (3, 0).
            const int w = (t == 0 || t == 1) ? 2 : 1;
            const int h = (t == 0 || t == 2) ? 2 : 1;
            const int n = t == 0 ? 1 : t == 3 ? 4 : 2;
            for (int k = 0; k < n; ++k) {
                const int x = x0 + (w == 1 ? (k & 1) : 0);
                const int y = y0 + (h == 1 ? (t == 3 ? k >> 1 : k) : 0);
                PredictMv(x, y, w, h, refs[s], 0, 0, &mvx, &mvy);
                readMvd(&dx, &dy);
                StorePartition(x, y, w, h, refs[s], add16(mvx, dx), add16(mvy, dy));
            }
        }
    }
    if (br_.Overrun()) return H264_ERR_BITSTREAM;
    const uint32_t code = br_.ReadUe();
    if (code > 47) return H264_ERR_BITSTREAM;
    const int cbp = kCbpInter[code];
    if (cbp) {
        int32_t r = ReadQpDelta();
        if (r) return r;
    }
    if (ReadLumaResidual(cbp, false)) return H264_ERR_BITSTREAM;
    if (ReadChromaResidual(cbp)) return H264_ERR_BITSTREAM;
    // Only the coded 8x8 groups and chroma hold coefficients here.
    for (int g = 0; g < 4; ++g) {
        // An uncoded group has only zero counts, so skipping it leaves its prediction as it is.
        if (!(cbp & (1 << g))) continue;
        for (int j = 0; j < 4; ++j) {
            const int b = ((g >> 1) * 2 + (j >> 1)) * 4 + (g & 1) * 2 + (j & 1);
            ReconstructBlock(dstY_ + (b >> 2) * 4 * pitch_ + (b & 3) * 4, pitch_, b, res_.luma[b]);
        }
    }
    if (cbp >> 4) ReconstructChroma();
    std::memset(c_->i4Modes + size_t(mbAddr_) * 16, 2, 16);
    static constexpr uint8_t kKinds[5] = {kMbP16x16, kMbP16x8, kMbP8x16, kMbP8x8, kMbP8x8};
    StoreMbRecords(kKinds[mbType]);
    return 0;
}

// In P slices types 0-4 are inter and 5-30 are the intra types moved up by 5; otherwise the type
// is an intra type from 0 to 25.
int32_t SliceDecoder::DecodeMb(bool skip) {
    SetupMb();
    if (skip) {
        DecodeSkip();
        return 0;
    }
    const uint32_t mbType = br_.ReadUe();
    if (sh_->sliceType == 0) {
        if (mbType > 30) return H264_ERR_BITSTREAM;
        if (mbType < 5) return DecodeInterMb(int(mbType));
        return DecodeIntraMb(int(mbType) - 5);
    }
    if (mbType > 25) return H264_ERR_BITSTREAM;
    return DecodeIntraMb(int(mbType));
}

int32_t SliceDecoder::Run() {
    pic_ = c_->currentPicture;
    pitch_ = pic_->pitch;
    cpitch_ = pitch_ / 2;
    serial_ = ++c_->sliceSerial;
    // If the counter wraps to 0 the next value is taken, so no slice runs with stamp 0.
    if (serial_ == 0) serial_ = ++c_->sliceSerial;
    qp_ = sh_->qp;
    filter_.idc = uint8_t(sh_->disableDeblocking);
    filter_.alphaOffset = int8_t(sh_->alphaOffset);
    filter_.betaOffset = int8_t(sh_->betaOffset);
    filter_.chromaQpOffset = int8_t(c_->activePps->chromaQpIndexOffset);
    // Needs qp_ and the chroma offset set just above.
    UpdateScales();
    mbAddr_ = sh_->firstMb;
    const int count = c_->mbCount;
    const bool isP = sh_->sliceType == 0;
    for (;;) {
        if (isP) {
            const uint32_t run = br_.ReadUe();
            // A run may not go past the last macroblock: at address 90 of 99, at most 9 can be
            // skipped.
            if (run > uint32_t(count - mbAddr_)) return H264_ERR_BITSTREAM;
            for (uint32_t i = 0; i < run; ++i) {
                DecodeMb(true);
                ++mbAddr_;
            }
            // A slice may end with a skip run. After a run of 0 a coded macroblock must follow, so
            // the data check is made only for longer runs.
            if (mbAddr_ >= count || (run > 0 && !br_.MoreRbspData())) break;
        }
        const int32_t r = DecodeMb(false);
        if (r) return r;
        if (br_.Overrun()) return H264_ERR_BITSTREAM;
        ++mbAddr_;
        if (mbAddr_ >= count || !br_.MoreRbspData()) break;
    }
    if (br_.Overrun()) return H264_ERR_BITSTREAM;
    // Set only when the whole slice has decoded; on an error the previous value stays.
    c_->nextMbAddr = mbAddr_;
    return 0;
}

}  // namespace

// A new decoder for each slice means that QP, scale tables and position start afresh. The slice
// header, current picture and active parameter set must be in place, and the bit reader must stand
// at the start of the slice data.
int32_t H264DecodeSliceData(H264Core* c) {
    SliceDecoder dec(c);
    return dec.Run();
}
