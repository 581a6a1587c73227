// Helpers shared by the H.264 decoder tests: fixture files, a feeding loop
// like the player's, per-frame MD5s, and a bit writer for hand-made streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/h264/H264Dec.h"

std::vector<uint8_t> ReadFixture(const std::string& name);
std::vector<std::string> ReadLines(const std::string& name);
std::string Md5Hex(const uint8_t* data, size_t size);
// MD5 of the cropped I420 picture a descriptor points at.
std::string PictureMd5(const H264FrameDesc& d);

struct DecodeRun {
    std::vector<std::string> md5;  // one per picture handed out, in order
    int errors = 0;
};

// Feeds a whole Annex B stream call by call (as long as a slice remains),
// then drains. noDelay selects H264_PARAM_NO_DELAY; copyMode uses outBuf.
DecodeRun DecodeStream(std::vector<uint8_t> data, bool noDelay, bool copyMode);

// MSB-first bit writer with Exp-Golomb codes, for hand-built NAL units.
class BitWriter {
  public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) PutBit((value >> i) & 1);
    }
    void PutBit(int b) {
        if (nbits_ % 8 == 0) bytes_.push_back(0);
        if (b) bytes_.back() |= uint8_t(0x80 >> (nbits_ % 8));
        ++nbits_;
    }
    void Ue(uint64_t v) {
        const uint64_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1) ++len;
        for (int i = 0; i < len; ++i) PutBit(0);
        for (int i = len; i >= 0; --i) PutBit(int((x >> i) & 1));
    }
    void Se(int64_t v) { Ue(v > 0 ? uint64_t(2 * v - 1) : uint64_t(-2 * v)); }
    // rbsp_trailing_bits
    void Trailing() {
        PutBit(1);
        while (nbits_ % 8) PutBit(0);
    }
    size_t BitCount() const { return nbits_; }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    size_t nbits_ = 0;
};

// Wraps an RBSP as an Annex B NAL unit (start code, header, emulation prevention).
std::vector<uint8_t> MakeNal(int refIdc, int type, const std::vector<uint8_t>& rbsp);

struct SpsFields {
    int profile = 66;
    int level = 30;
    int id = 0;
    int log2MaxFrameNumMinus4 = 0;
    int pocType = 2;
    int log2MaxPocLsbMinus4 = 0;
    int numRefFrames = 1;
    int widthMbs = 2;
    int heightMbs = 2;
    int frameMbsOnly = 1;
    int crop[4] = {0, 0, 0, 0};  // left, right, top, bottom in crop units
};
std::vector<uint8_t> MakeSps(const SpsFields& f);

struct PpsFields {
    int id = 0;
    int spsId = 0;
    int entropy = 0;
    int numRefIdxDefaultMinus1 = 0;
    int weighted = 0;
    int initQpMinus26 = 0;
    int chromaQpOffset = 0;
    int deblockingControl = 1;
    int constrainedIntra = 0;
};
std::vector<uint8_t> MakePps(const PpsFields& f);
