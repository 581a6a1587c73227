/*
 * Parses a GIF into a list of blocks and turns its images into RGBA canvases one at a time.
 * Parsing keeps the file's bytes and notes only where each image's data starts, checking the size
 * limits before pixels are allocated. Composing later finds the next image, takes its timing and
 * transparency from the block just before it, decodes its colour indices and paints them over the
 * canvas held in the caller's state. That state carries the canvas and the last disposal from call
 * to call, so images must be composed in file order.
 */
#include "gift/GifReader.h"

#include <cstdio>
#include <cstring>

namespace gift {
namespace {

// Byte source over the whole file; reads past the end give zeros.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size, size_t pos = 0)
        : data_(data), size_(size), pos_(pos) {}
    // The position moves on even past the end, so a cut-off file parses as if zeros followed it
    // and the loops that test AtEnd() still stop.
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : (pos_++, 0); }
    int Word() {
        // Read in a statement of its own because the operands of | have no fixed order of
        // evaluation. Bytes 0x40, 0x01 give 320.
        int lo = Byte();
        return lo | (Byte() << 8);
    }
    bool AtEnd() const { return pos_ >= size_; }
    size_t Pos() const { return pos_; }
    void Bytes(uint8_t* out, size_t n) {
        for (size_t i = 0; i < n; ++i) out[i] = Byte();
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

void ReadColorTable(ByteReader& in, int depth, GifColorTable& table) {
    table.length = 1 << depth;
    table.entries.resize(static_cast<size_t>(table.length) * 3);
    in.Bytes(table.entries.data(), table.entries.size());
}

// Codes are at most 12 bits wide, so this value cannot be mistaken for one that was read.
constexpr int kNoCode = 4098;
constexpr int kMaxCodes = 4096;

// The LZW decoder of one image: the state carries over from row to row.
class LzwDecoder {
  public:
    // Needs a code size of 1 to 11. With 8, literals are 0 to 255, clear is 256, end is 257, the
    // first free entry is 258 and codes start 9 bits wide.
    LzwDecoder(ByteReader& in, int codeSize) : in_(in), codeSize_(codeSize) {
        clear_ = 1 << codeSize;
        end_ = clear_ + 1;
        Reset();
    }

    // Fills one row; a defect or an early end leaves the rest at index 0.
    void DecodeRow(uint8_t* row, int width) {
        int x = 0;
        while (x < width) {
            // A string may run past the end of a row; what is left on the stack opens the next
            // row.
            if (depth_ > 0) {
                row[x++] = stack_[--depth_];
                continue;
            }
            // Past the data every code is 0, a literal 0: the rest of the
            // image keeps the index it was filled with.
            if (done_ && buffer_ == 0) return;
            int code = ReadCode();
            if (code == clear_) {
                Reset();
                continue;
            }
            if (code == end_) {
                // Arriving for the last pixel it completes the row (that
                // pixel keeps 0); anywhere else it ends the row early.
                return;
            }
            if (!Expand(code)) return;  // image defect
        }
    }

    // Skips what is left of the data sub-blocks.
    void SkipRest() {
        while (!done_) {
            if (pos_ < len_) {
                pos_ = len_;
                continue;
            }
            NextSubBlock();
        }
    }

  private:
    // The tables need no wiping: Expand refuses codes beyond nextFree_, so old entries cannot be
    // reached before they are written again.
    void Reset() {
        nextFree_ = clear_ + 2;
        width_ = codeSize_ + 1;
        limit_ = 1 << width_;
        prev_ = kNoCode;
    }

    void NextSubBlock() {
        if (done_) return;
        len_ = in_.Byte();
        pos_ = 0;
        if (len_ == 0) {
            done_ = true;
            return;
        }
        in_.Bytes(block_, static_cast<size_t>(len_));
    }

    int NextByte() {
        if (pos_ >= len_) NextSubBlock();
        if (done_) return 0;
        return block_[pos_++];
    }

    // Codes are packed from the low bit up. At width 9 the bytes 0x00, 0x01 make 0x0100: the low
    // nine bits give 256, and the other seven stay in the buffer for the next code.
    int ReadCode() {
        while (bits_ < width_) {
            buffer_ |= static_cast<uint32_t>(NextByte()) << bits_;
            bits_ += 8;
        }
        int code = static_cast<int>(buffer_ & ((1u << width_) - 1));
        buffer_ >>= width_;
        bits_ -= width_;
        return code;
    }

    // Pushes the string of `code` onto the stack (last character first) and
    // adds the table entry; false for an undefined code or a broken chain.
    bool Expand(int code) {
        if (code >= kMaxCodes) return false;
        // The first code after a reset must be a literal, and it adds no entry because there is no
        // previous string to extend.
        if (prev_ == kNoCode) {
            if (code >= clear_) return false;
            stack_[depth_++] = static_cast<uint8_t>(code);
            prev_ = code;
            firstChar_ = code;
            return true;
        }
        int inCode = code;
        // A code may name the entry that is about to be added: the previous string plus its own
        // first character. At code size 2, code 1 followed by 6, the first free entry, gives index
        // 1 and then 1, 1. The extra character is pushed first so that it comes out last.
        if (code >= nextFree_) {
            if (code != nextFree_ || nextFree_ >= kMaxCodes) return false;
            stack_[depth_++] = static_cast<uint8_t>(firstChar_);
            code = prev_;
        }
        int links = 0;
        while (code >= clear_) {
            // These bounds end a chain that loops and leave room on the stack for the literal
            // pushed after it.
            if (code == end_ || ++links > kMaxCodes || depth_ >= kMaxCodes - 1) return false;
            stack_[depth_++] = suffix_[code];
            code = prefix_[code];
        }
        stack_[depth_++] = static_cast<uint8_t>(code);
        firstChar_ = code;
        if (nextFree_ < kMaxCodes) {
            // The new entry is the previous string plus the first character of this one. When
            // entry 511 has been filled, nextFree_ reaches 512 and codes widen from 9 to 10 bits;
            // they stop at 12, and a full table stays as it is until a clear code.
            prefix_[nextFree_] = prev_;
            suffix_[nextFree_] = static_cast<uint8_t>(code);
            ++nextFree_;
            if (nextFree_ >= limit_ && width_ < 12) {
                ++width_;
                limit_ <<= 1;
            }
        }
        prev_ = inCode;
        return true;
    }

    ByteReader& in_;
    int codeSize_;
    int clear_ = 0, end_ = 0, nextFree_ = 0, width_ = 0, limit_ = 0;
    int prev_ = kNoCode;
    int firstChar_ = 0;
    uint8_t stack_[kMaxCodes + 1] = {};
    int depth_ = 0;
    uint8_t suffix_[kMaxCodes] = {};
    int prefix_[kMaxCodes] = {};
    uint32_t buffer_ = 0;
    int bits_ = 0;
    uint8_t block_[256] = {};
    int len_ = 0, pos_ = 0;
    bool done_ = false;
};

// Skips data sub-blocks up to the zero-length one (or the end of the file).
void SkipSubBlocks(ByteReader& in) {
    while (int len = in.Byte()) {
        for (int i = 0; i < len; ++i) in.Byte();
        if (in.AtEnd()) break;
    }
}

// Reads the image's descriptor and colour table and notes where its data
// starts; the data itself is decoded only when the image is composed.
bool ReadImage(ByteReader& in, GifImageRecord& img, int64_t& totalPixels, int64_t maxTotalPixels) {
    img.left = in.Word();
    img.top = in.Word();
    img.width = in.Word();
    img.height = in.Word();
    int packed = in.Byte();
    img.hasColorTable = packed & 0x80;
    img.interlaced = packed & 0x40;
    img.sorted = packed & 0x20;
    img.reserved = (packed >> 3) & 3;
    // A packed byte of 0x87 means a colour table of its own, no interlacing and depth 8, thus 256
    // colours.
    img.colorTableDepth = (packed & 7) + 1;
    // Sides go up to 65535, whose product does not fit in 32 bits. The running total also limits
    // many images that are each small enough.
    const int64_t pixels = static_cast<int64_t>(img.width) * img.height;
    if (pixels > kGifMaxPixels || totalPixels + pixels > maxTotalPixels) return false;
    totalPixels += pixels;
    if (img.hasColorTable) ReadColorTable(in, img.colorTableDepth, img.colorTable);
    // Points at the code size byte, where decodeImageRows starts reading again.
    img.dataOffset = in.Pos();
    in.Byte();  // LZW code size
    SkipSubBlocks(in);
    return true;
}

}  // namespace

void decodeImageRows(const GifFile& gif, const GifImageRecord& img, std::vector<uint8_t>& rows) {
    rows.assign(static_cast<size_t>(img.width) * img.height, 0);
    ByteReader in(gif.data.data(), gif.data.size(), img.dataOffset);
    int codeSize = in.Byte();
    if (codeSize < 1 || codeSize > 11) return;  // not decodable: the image stays index 0
    auto lzw = std::make_unique<LzwDecoder>(in, codeSize);
    auto decodeRow = [&](int y) {
        lzw->DecodeRow(rows.data() + static_cast<size_t>(y) * img.width, img.width);
    };
    // One decoder serves all rows, so they must be visited in the order they were stored. For
    // height 10 that is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (img.interlaced) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < img.height; y += kStep[pass]) decodeRow(y);
        }
    } else {
        for (int y = 0; y < img.height; ++y) decodeRow(y);
    }
}

std::unique_ptr<GifFile> readGifData(const uint8_t* data, size_t size, int64_t maxTotalPixels) {
    return readGifData(std::vector<uint8_t>(data, data + size), maxTotalPixels);
}

std::unique_ptr<GifFile> readGifData(std::vector<uint8_t> bytes, int64_t maxTotalPixels) {
    auto gif = std::make_unique<GifFile>();
    gif->data = std::move(bytes);
    // Made after the move, since the reader points into the bytes that gif now owns.
    ByteReader in(gif->data.data(), gif->data.size());
    in.Bytes(gif->header, 6);
    if (std::memcmp(gif->header, "GIF", 3) != 0) return nullptr;
    GifLogicalScreen& s = gif->screen;
    s.width = in.Word();
    s.height = in.Word();
    int packed = in.Byte();
    s.hasColorTable = packed & 0x80;
    s.colorResolution = ((packed >> 4) & 7) + 1;
    s.sorted = packed & 0x08;
    s.colorTableDepth = (packed & 7) + 1;
    s.backgroundIndex = in.Byte();
    s.aspectRatio = in.Byte();
    if (s.width > kGifMaxSide || s.height > kGifMaxSide ||
        static_cast<int64_t>(s.width) * s.height > kGifMaxPixels) {
        return nullptr;
    }
    if (s.hasColorTable) ReadColorTable(in, s.colorTableDepth, s.colorTable);

    int64_t totalPixels = 0;
    while (!in.AtEnd()) {
        uint8_t marker = in.Byte();
        if ((marker == 0x21 || marker == 0x2C) && gif->blocks.size() >= kGifMaxBlocks) {
            return nullptr;
        }
        if (marker == 0x21) {
            GifBlockRecord block;
            block.marker = marker;
            block.extension = std::make_unique<GifExtensionRecord>();
            block.extension->label = in.Byte();
            while (true) {
                int len = in.Byte();
                if (len == 0) break;
                std::vector<uint8_t> sub(static_cast<size_t>(len));
                in.Bytes(sub.data(), sub.size());
                // Sub-blocks over the limit are still read, to keep the position right, but not
                // stored.
                if (block.extension->subBlocks.size() < kGifKeptSubBlocks) {
                    block.extension->subBlocks.push_back(std::move(sub));
                }
                if (in.AtEnd()) break;
            }
            gif->blocks.push_back(std::move(block));
        } else if (marker == 0x2C) {
            GifBlockRecord block;
            block.marker = marker;
            block.image = std::make_unique<GifImageRecord>();
            if (!ReadImage(in, *block.image, totalPixels, maxTotalPixels)) return nullptr;
            gif->blocks.push_back(std::move(block));
        } else {
            // The blocks read so far are kept, so a file that is cut short still shows its images;
            // an image over the pixel limits refuses the whole file instead.
            break;  // trailer, read error or garbage
        }
    }
    return gif;
}

std::unique_ptr<GifFile> readGifFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    // Even the largest legal GIF compresses its pixels; a file far beyond the
    // pixel limit is not worth reading.
    constexpr size_t kMaxFileBytes = 256u << 20;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.insert(data.end(), buf, buf + n);
        if (data.size() > kMaxFileBytes) {
            std::fclose(f);
            return nullptr;
        }
    }
    std::fclose(f);
    return readGifData(std::move(data));
}

GifGraphicControl readGraphicControl(const GifFile& gif, size_t blockIndex) {
    GifGraphicControl gc;
    // The control must be the block directly before the image; with another block in between, or
    // none, the defaults apply.
    if (blockIndex == 0 || blockIndex > gif.blocks.size()) return gc;
    const GifBlockRecord& before = gif.blocks[blockIndex - 1];
    if (!before.extension || before.extension->label != 0xF9) return gc;
    const auto& subs = before.extension->subBlocks;
    if (subs.size() != 1 || subs[0].size() != 4) return gc;
    int flags = subs[0][0];
    gc.delay = subs[0][1] | (subs[0][2] << 8);
    gc.hasTransparency = flags & 1;
    gc.transparentIndex = subs[0][3];
    // Flags of 0x09 mean transparency is on and the disposal is 2.
    gc.disposal = (flags >> 2) & 7;
    return gc;
}

// Leaves state.index on the image it used, so the caller has to add one before the next call. The
// pixels handed out belong to state.canvas and are overwritten by later calls.
GifComposeResult composeNextFrame(const GifFile& gif, GifComposeState& state, const uint8_t** out,
                                  int* delay) {
    if (out) *out = nullptr;
    const GifLogicalScreen& screen = gif.screen;
    size_t i = state.index;
    for (; i < gif.blocks.size(); ++i) {
        const GifImageRecord* img = gif.blocks[i].image.get();
        if (img && (img->hasColorTable || screen.hasColorTable)) break;
    }
    if (i >= gif.blocks.size()) return GifComposeResult::Done;

    const GifImageRecord& img = *gif.blocks[i].image;
    GifGraphicControl gc = readGraphicControl(gif, i);
    state.index = i;
    // The disposal of the image before decides how this one starts: 1 paints over the old canvas,
    // 2 starts from an empty one, and 0 counts as 2. This image's own value is stored before the
    // early returns, so it applies to the next image even when no frame comes of this one.
    int d = state.previousDisposal == 0 ? 2 : state.previousDisposal;
    state.previousDisposal = gc.disposal;
    if (delay) *delay = gc.delay;
    if (d != 1 && d != 2) return GifComposeResult::NoFrame;  // restore-to-previous is not kept

    const GifColorTable& table = img.hasColorTable ? img.colorTable : screen.colorTable;
    if (table.length < 2 || table.length > 256) return GifComposeResult::NoFrame;

    const int W = screen.width, H = screen.height;
    const size_t size = static_cast<size_t>(W) * H * 4;
    if (d == 1) {
        // Painting over needs a canvas that an earlier call has filled.
        if (state.canvas.size() != size) return GifComposeResult::NoFrame;
    } else {
        state.canvas.assign(size, 0);
    }
    decodeImageRows(gif, img, state.rows);
    int background = state.backgroundIndex >= 0 ? state.backgroundIndex : screen.backgroundIndex;
    const bool backgroundOutside = background >= table.length;
    if (backgroundOutside) background = 0;
    bool backgroundUsed = false;
    const bool transparent = gc.hasTransparency;
    uint8_t* canvas = state.canvas.data();
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            uint8_t* px = canvas + (static_cast<size_t>(y) * W + x) * 4;
            bool inside = x >= img.left && x < img.left + img.width && y >= img.top &&
                          y < img.top + img.height;
            int c;
            if (inside) {
                int index =
                    state.rows[static_cast<size_t>(y - img.top) * img.width + (x - img.left)];
                // A transparent pixel lets the old canvas show through; on an emptied canvas it is
                // written with alpha 0 instead.
                if (d == 1 && transparent && index == gc.transparentIndex) continue;
                c = index < table.length ? index : 0;
            } else {
                if (d == 1) continue;
                c = background;
                backgroundUsed = true;
            }
            px[0] = table.entries[c * 3];
            px[1] = table.entries[c * 3 + 1];
            px[2] = table.entries[c * 3 + 2];
            px[3] = transparent && c == gc.transparentIndex ? 0 : 255;
        }
    }
    // Once painted, the replacement sticks: background 200 with a table of 16 becomes 0, and stays
    // 0 for later images whose tables do reach 200.
    if (backgroundOutside && backgroundUsed) state.backgroundIndex = 0;
    if (out) *out = canvas;
    return GifComposeResult::Frame;
}

}  // namespace gift
