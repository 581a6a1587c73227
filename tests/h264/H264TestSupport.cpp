/*
 * Turns H.264 byte streams into one MD5 string per picture and builds small parameter sets by
 * hand. DecodeStream keeps one decoder for its whole run: it feeds the input until the last slice
 * has been taken, then drains, and hashes each picture before making the next decode call. MakeSps
 * and MakePps write their fields bit by bit and pass the payload to MakeNal, whose results can be
 * joined into a stream for DecodeStream.
 */
#include "tests/h264/H264TestSupport.h"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>

// A file that cannot be opened gives an empty vector, not an error, so a wrong name shows up later
// as a stream without pictures.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(SHOWROOM_FIXTURES_DIR) + "/h264/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> ReadLines(const std::string& name) {
    std::ifstream in(std::string(SHOWROOM_FIXTURES_DIR) + "/h264/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Md5Hex(const uint8_t* data, size_t size) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data, size, md, &len, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating null.
    char buf[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof(buf), "%02x", md[i]);
        hex += buf;
    }
    return hex;
}

std::string PictureMd5(const H264FrameDesc& d) {
    std::vector<uint8_t> buf;
    // Rows are copied one at a time because the pitch may exceed the width, and padding must not
    // reach the hash. For even sizes the packed result has the layout length copy mode hashes:
    // 32x32 gives 1024 + 256 + 256 = 1536 bytes, the same as 32 * 32 * 3 / 2.
    for (int y = 0; y < d.height; ++y)
        buf.insert(buf.end(), d.planeY + y * d.pitchY, d.planeY + y * d.pitchY + d.width);
    for (const uint8_t* p : {d.planeU, d.planeV})
        for (int y = 0; y < d.height / 2; ++y)
            buf.insert(buf.end(), p + y * d.pitchUV, p + y * d.pitchUV + d.width / 2);
    return Md5Hex(buf.data(), buf.size());
}

// Offset of the 00 00 01 before the last coded slice (NAL type 1, or 5 for IDR), or 0 if there is
// none. With a four-byte start code this is the second zero, not the first.
static size_t LastSliceOffset(const std::vector<uint8_t>& d) {
    size_t last = 0;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const int type = d[i + 3] & 31;
            if (type == 1 || type == 5) last = i;
            i += 2;
        }
    }
    return last;
}

DecodeRun DecodeStream(std::vector<uint8_t> data, bool noDelay, bool copyMode) {
    DecodeRun run;
    H264DecContext* dec = H264DecCreate();
    if (!dec) return run;
    const int32_t nd = noDelay ? 1 : 0;
    H264DecSetParam(dec, H264_PARAM_NO_DELAY, &nd);
    H264FrameDesc* desc = nullptr;
    // The pointer is fetched once, before any decoding, and read again after each picture, so it
    // relies on the decoder refilling the same descriptor.
    if (!copyMode) H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
    std::vector<uint8_t> out(4 << 20);
    auto take = [&](int32_t r) {
        if (r == H264_PICTURE) {
            if (copyMode) {
                int32_t wh[2] = {0, 0};
                H264DecGetParam(dec, H264_PARAM_SIZE, wh);
                // The size parameter names the current buffers; a drained
                // picture of an earlier size is not met by the fixtures here.
                run.md5.push_back(Md5Hex(out.data(), size_t(wh[0]) * wh[1] * 3 / 2));
            } else {
                run.md5.push_back(PictureMd5(*desc));
            }
        } else if (r != 0) {
            ++run.errors;
        }
    };
    const size_t lastSlice = LastSliceOffset(data);
    size_t pos = 0;
    // The comparison includes lastSlice, so a slice starting exactly at pos is still fed. The size
    // test covers empty input, where both offsets are 0.
    while (pos <= lastSlice && pos < data.size()) {
        H264DecIO io{};
        io.outBuf = copyMode ? out.data() : nullptr;
        io.outCapacity = uint32_t(out.size());
        io.inBuf = data.data() + pos;
        io.inSize = uint32_t(data.size() - pos);
        const int32_t r = H264DecDecode(dec, &io);
        take(r);
        // After the call inSize holds the bytes consumed. Zero bytes and no picture means no
        // progress, which would loop forever; zero bytes with a picture is fine, and the same
        // input is offered again.
        if (io.inSize == 0 && r != H264_PICTURE) break;
        pos += io.inSize;
    }
    // Empty input asks for pictures still held back. The cap of 64 ends the loop even if the
    // decoder keeps returning pictures.
    for (int i = 0; i < 64; ++i) {
        H264DecIO io{};
        io.outBuf = copyMode ? out.data() : nullptr;
        io.outCapacity = uint32_t(out.size());
        const int32_t r = H264DecDecode(dec, &io);
        if (r != H264_PICTURE) break;
        take(r);
    }
    H264DecDestroy(dec);
    return run;
}

std::vector<uint8_t> MakeNal(int refIdc, int type, const std::vector<uint8_t>& rbsp) {
    std::vector<uint8_t> out = {0, 0, 0, 1, uint8_t((refIdc << 5) | type)};
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // After two zeros a byte of 0 to 3 could be read as a start code or an escape, so a 3 goes
        // in between: 00 00 01 becomes 00 00 03 01. The count restarts, and the byte itself is
        // then counted if it is zero.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

std::vector<uint8_t> MakeSps(const SpsFields& f) {
    BitWriter w;
    w.Put(uint32_t(f.profile), 8);
    w.Put(0xC0, 8);  // constraint_set0/1
    w.Put(uint32_t(f.level), 8);
    // High profiles such as 100 carry chroma format fields after the id, which are not written
    // here, so the profile must be one without them, such as 66 or 77.
    w.Ue(uint64_t(f.id));
    w.Ue(uint64_t(f.log2MaxFrameNumMinus4));
    w.Ue(uint64_t(f.pocType));
    // Type 1 would need further fields that are not written, so pocType must be 0 or 2.
    if (f.pocType == 0) w.Ue(uint64_t(f.log2MaxPocLsbMinus4));
    w.Ue(uint64_t(f.numRefFrames));
    w.PutBit(0);  // gaps
    w.Ue(uint64_t(f.widthMbs - 1));
    w.Ue(uint64_t(f.heightMbs - 1));
    w.PutBit(f.frameMbsOnly);
    if (!f.frameMbsOnly) w.PutBit(0);
    w.PutBit(1);  // direct_8x8_inference
    // In 4:2:0 frame-only streams a crop unit is two pixels: a right crop of 1 turns 32 columns
    // into 30.
    const bool crop = f.crop[0] || f.crop[1] || f.crop[2] || f.crop[3];
    w.PutBit(crop);
    if (crop)
        for (int c : f.crop) w.Ue(uint64_t(c));
    w.PutBit(0);  // vui
    w.Trailing();
    return MakeNal(3, 7, w.Bytes());
}

std::vector<uint8_t> MakePps(const PpsFields& f) {
    BitWriter w;
    w.Ue(uint64_t(f.id));
    w.Ue(uint64_t(f.spsId));
    w.PutBit(f.entropy);
    w.PutBit(0);  // bottom_field_pic_order_in_frame_present
    w.Ue(0);      // slice groups
    w.Ue(uint64_t(f.numRefIdxDefaultMinus1));
    w.Ue(0);
    w.PutBit(f.weighted);
    w.Put(0, 2);
    w.Se(f.initQpMinus26);
    w.Se(0);
    w.Se(f.chromaQpOffset);
    w.PutBit(f.deblockingControl);
    w.PutBit(f.constrainedIntra);
    w.PutBit(0);
    w.Trailing();
    return MakeNal(3, 8, w.Bytes());
}
