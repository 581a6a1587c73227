#pragma once
// Reading GIF files into memory and composing the images into full-screen
// RGBA frames. An image's pixels are LZW-decoded to palette indices only when
// it is composed, so one image's indices are held at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gift {

// Frames are full logical-screen RGBA copies: screens and images above this
// many pixels are refused at read time.
inline constexpr int64_t kGifMaxPixels = 2048 * 2048;
inline constexpr int kGifMaxSide = 8192;
// A few bytes can declare a full-size image, and each costs its decoding and
// a full-screen composition at every play: a file whose images hold more
// pixels than this in all is refused.
inline constexpr int64_t kGifMaxTotalPixels = 64 * kGifMaxPixels;
// Blocks in a file (a frame takes two); more are refused. An extension keeps
// only its first two data sub-blocks (the graphic control needs to know
// whether it has exactly one); the rest are skipped.
inline constexpr size_t kGifMaxBlocks = 65536;
inline constexpr size_t kGifKeptSubBlocks = 2;

struct GifColorTable {
    int length = 0;                // 2 to the power of the depth
    std::vector<uint8_t> entries;  // length x 3 bytes R, G, B
};

struct GifLogicalScreen {
    int width = 0;
    int height = 0;
    bool hasColorTable = false;
    int colorResolution = 0;
    bool sorted = false;
    int colorTableDepth = 0;
    int backgroundIndex = 0;
    int aspectRatio = 0;
    GifColorTable colorTable;
};

struct GifExtensionRecord {
    uint8_t label = 0;
    std::vector<std::vector<uint8_t>> subBlocks;
};

struct GifImageRecord {
    int left = 0, top = 0, width = 0, height = 0;
    bool hasColorTable = false;
    bool interlaced = false;
    bool sorted = false;
    int reserved = 0;
    int colorTableDepth = 0;
    GifColorTable colorTable;
    size_t dataOffset = 0;  // of the LZW code size byte in GifFile::data
};

struct GifBlockRecord {
    uint8_t marker = 0;  // 0x21 extension, 0x2C image
    std::unique_ptr<GifExtensionRecord> extension;
    std::unique_ptr<GifImageRecord> image;
};

struct GifFile {
    std::vector<uint8_t> data;  // the whole file: images are decoded from it
    uint8_t header[6] = {};
    GifLogicalScreen screen;
    std::vector<GifBlockRecord> blocks;
};

struct GifGraphicControl {
    bool hasTransparency = false;
    int transparentIndex = 0;
    int disposal = 0;
    int delay = 10;  // hundredths of a second
};

// Nothing when the file cannot be opened, does not begin with "GIF", or
// declares a screen, an image or images in all larger than the limits above,
// or more blocks.
std::unique_ptr<GifFile> readGifFile(const std::string& path);
std::unique_ptr<GifFile> readGifData(const uint8_t* data, size_t size,
                                     int64_t maxTotalPixels = kGifMaxTotalPixels);
std::unique_ptr<GifFile> readGifData(std::vector<uint8_t> data,
                                     int64_t maxTotalPixels = kGifMaxTotalPixels);

// The image's height rows of width palette indices. Damaged data leaves the
// rest of a row at index 0 and the next row reads on; an image whose LZW code
// size is outside 1-11 is all index 0.
void decodeImageRows(const GifFile& gif, const GifImageRecord& img, std::vector<uint8_t>& rows);

// The graphic control that applies to the image at `blockIndex`.
GifGraphicControl readGraphicControl(const GifFile& gif, size_t blockIndex);

struct GifComposeState {
    size_t index = 0;             // next block to look at
    std::vector<uint8_t> canvas;  // the last composed frame (kept for disposal 1)
    std::vector<uint8_t> rows;    // the palette indices of the image composed last
    int previousDisposal = 0;
    // The screen's background index (-1) until a background fill found it
    // outside the image's colour table: from then on it is 0.
    int backgroundIndex = -1;
};

enum class GifComposeResult { Frame, NoFrame, Done };

// Composes the next image at or after state.index. Frame: `out` holds the
// new RGBA frame (also kept in state.canvas) and `delay` its delay in
// hundredths; NoFrame: the image could not be composed and is skipped;
// Done: no image is left. state.index is left at the composed image.
GifComposeResult composeNextFrame(const GifFile& gif, GifComposeState& state, const uint8_t** out,
                                  int* delay);

}  // namespace gift
