// A small test-side encoder of known-answer streams for what x264 never
// writes: long-term references, every memory-management operation, list
// modification, frame-number gaps, POC types 0 and 1 and lost slices.
// I pictures are made of I_PCM macroblocks with known samples; P pictures
// copy whole macroblocks from a chosen reference (P_L0_16x16, zero vector,
// no residual) or skip them, so every output sample is known in advance.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/h264/H264Dec.h"

namespace kat {

constexpr int kWidthMbs = 4;
constexpr int kHeightMbs = 2;
constexpr int kMbs = kWidthMbs * kHeightMbs;

struct Sps {
    int pocType = 2;
    int log2MaxFrameNumMinus4 = 0;
    int log2MaxPocLsbMinus4 = 4;
    int numRefFrames = 4;
    int gaps = 0;
    // POC type 1
    int deltaAlwaysZero = 0;
    int offsetNonRef = 0;
    int offsetTopBottom = 0;
    std::vector<int> cycle = {2};
};

struct Pps {
    int numRefIdxDefault = 1;
};

struct Mmco {
    int op;
    int a = 0;  // difference_of_pic_nums_minus1, long_term_pic_num or max_long_term_frame_idx_plus1
    int b = 0;  // long_term_frame_idx
};

struct Reorder {
    int idc;  // 0 subtract, 1 add, 2 long-term
    int value;
};

struct Slice {
    int refIdc = 1;
    bool idr = false;
    bool intra = true;  // I_PCM macroblocks of picture `content`, else P copies
    int content = 0;    // picture id whose samples an I slice carries
    int firstMb = 0;
    int endMb = kMbs;
    int frameNum = 0;
    int idrPicId = 0;
    int pocLsb = 0;
    int deltaPoc0 = 0;
    int numRefIdxActive = 0;  // 0: the PPS default
    std::vector<Reorder> reorder;
    bool longTermRef = false;  // IDR only
    bool adaptive = false;
    std::vector<Mmco> mmco;
    std::vector<int> refIdx;  // P: per macroblock from firstMb; -1 = P_Skip
    bool damaged = false;     // the data after the header is not decodable
};

std::vector<uint8_t> WriteSps(const Sps& s);
std::vector<uint8_t> WritePps(const Pps& p);
std::vector<uint8_t> WriteSlice(const Sps& s, const Pps& p, const Slice& sl);

// Samples of macroblock `mb` of picture `content`.
uint8_t LumaOf(int content, int mb);
uint8_t CbOf(int content, int mb);
uint8_t CrOf(int content, int mb);

// True when every sample of the described picture's macroblock mb is that of
// picture `content`.
bool MbIs(const H264FrameDesc& d, int mb, int content);

}  // namespace kat
