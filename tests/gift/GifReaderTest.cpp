#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gift/GifFrameManager.h"
#include "gift/GifReader.h"

using namespace gift;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::string Fixture(const std::string& name) {
    return std::string(SHOWROOM_FIXTURES_DIR) + "/gift/" + name;
}

// All frames the compose loop produces, as the decoder thread runs it.
std::vector<std::vector<uint8_t>> ComposeAll(const GifFile& gif,
                                             std::vector<int>* delays = nullptr) {
    std::vector<std::vector<uint8_t>> frames;
    GifComposeState state;
    for (int guard = 0; guard < 1000; ++guard) {
        const uint8_t* canvas = nullptr;
        int delay = 0;
        GifComposeResult r = composeNextFrame(gif, state, &canvas, &delay);
        if (r == GifComposeResult::Done) break;
        state.index += 1;
        if (r == GifComposeResult::Frame) {
            frames.emplace_back(canvas, canvas + state.canvas.size());
            if (delays) delays->push_back(delay);
        }
    }
    return frames;
}

// A small GIF writer for cases an encoder never produces. Image data is
// written as literal codes with a clear code often enough that the code
// width never grows, which every decoder must read.
struct GifWriter {
    std::vector<uint8_t> bytes;
    void Byte(int b) { bytes.push_back(static_cast<uint8_t>(b)); }
    void Word(int w) {
        Byte(w & 0xFF);
        Byte(w >> 8);
    }
    void Header(int w, int h, int depth, int background = 0) {
        for (char c : std::string("GIF89a")) Byte(c);
        Word(w);
        Word(h);
        Byte(depth > 0 ? 0x80 | (depth - 1) : 0);
        Byte(background);
        Byte(0);
        for (int i = 0; depth > 0 && i < (1 << depth); ++i) {
            Byte(i * 10);
            Byte(i * 20 % 256);
            Byte(255 - i);
        }
    }
    void Control(int disposal, int delay, int transparent = -1) {
        Byte(0x21);
        Byte(0xF9);
        Byte(4);
        Byte((disposal << 2) | (transparent >= 0 ? 1 : 0));
        Word(delay);
        Byte(transparent >= 0 ? transparent : 0);
        Byte(0);
    }
    // codes: the raw code stream (already including clear/end where wanted).
    void ImageCodes(int x, int y, int w, int h, int codeSize, const std::vector<int>& codes,
                    bool interlaced = false, int localDepth = 0) {
        Byte(0x2C);
        Word(x);
        Word(y);
        Word(w);
        Word(h);
        Byte((interlaced ? 0x40 : 0) | (localDepth > 0 ? 0x80 | (localDepth - 1) : 0));
        for (int i = 0; localDepth > 0 && i < (1 << localDepth); ++i) {
            Byte(i);
            Byte(i);
            Byte(i);
        }
        Byte(codeSize);
        std::vector<uint8_t> data;
        uint32_t acc = 0;
        int bits = 0;
        int width = codeSize + 1;
        for (int c : codes) {
            acc |= static_cast<uint32_t>(c) << bits;
            bits += width;
            while (bits >= 8) {
                data.push_back(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0) data.push_back(acc & 0xFF);
        for (size_t i = 0; i < data.size(); i += 255) {
            size_t n = std::min<size_t>(255, data.size() - i);
            Byte(static_cast<int>(n));
            bytes.insert(bytes.end(), data.begin() + i, data.begin() + i + n);
        }
        Byte(0);
    }
    void Image(int x, int y, int w, int h, int codeSize, const std::vector<int>& pixels,
               bool interlaced = false, int localDepth = 0) {
        const int clear = 1 << codeSize;
        std::vector<int> codes{clear};
        int run = 0;
        for (int p : pixels) {
            if (run == clear - 2) {
                codes.push_back(clear);
                run = 0;
            }
            codes.push_back(p);
            ++run;
        }
        codes.push_back(clear + 1);
        ImageCodes(x, y, w, h, codeSize, codes, interlaced, localDepth);
    }
    void Trailer() { Byte(0x3B); }
};

}  // namespace

TEST(GifReader, FramesEqualTheReferenceDecoder) {
    for (std::string name : {"anim", "full"}) {
        auto gif = readGifFile(Fixture(name + ".gif"));
        ASSERT_TRUE(gif) << name;
        auto ref = ReadFile(Fixture(name + ".rgba"));
        const size_t frameBytes = static_cast<size_t>(gif->screen.width) * gif->screen.height * 4;
        ASSERT_GT(frameBytes, 0u);
        auto frames = ComposeAll(*gif);
        ASSERT_EQ(frames.size() * frameBytes, ref.size()) << name;
        for (size_t f = 0; f < frames.size(); ++f) {
            int mismatches = 0;
            for (size_t p = 0; p < frameBytes; p += 4) {
                const uint8_t* want = &ref[f * frameBytes + p];
                const uint8_t* got = &frames[f][p];
                bool same = want[3] == 0 ? got[3] == 0 : std::equal(want, want + 4, got);
                mismatches += !same;
            }
            EXPECT_EQ(mismatches, 0) << name << " frame " << f;
        }
    }
}

TEST(GifReader, InterlacedRowsFillInPassOrder) {
    GifWriter w;
    w.Header(1, 10, 4);
    std::vector<int> stream = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};  // row values in decoding order
    w.Image(0, 0, 1, 10, 4, stream, /*interlaced=*/true);
    w.Trailer();
    auto gif = readGifData(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(gif);
    std::vector<uint8_t> rows;
    decodeImageRows(*gif, *gif->blocks[0].image, rows);
    for (int y = 0; y < 10; ++y) EXPECT_EQ(rows[y], y);
}

TEST(GifReader, GraphicControlDisposalAndColourTables) {
    GifWriter w;
    w.Header(2, 1, 2, /*background=*/3);
    w.Control(1, 10);
    w.Image(0, 0, 2, 1, 2, {1, 2});  // the first image composes as on a fresh background
    w.Control(1, 25, /*transparent=*/2);
    w.Image(0, 0, 2, 1, 2, {2, 3});  // transparent first pixel shows the frame before
    w.Control(3, 7);
    w.Image(0, 0, 1, 1, 2,
            {0});  // composed (previous disposal 1); its own disposal 3 skips the next
    w.Control(0, 5);
    w.Image(0, 0, 2, 1, 2, {3, 3});  // previous disposal 3: no frame
    // No graphic control: 0.1 s. Previous disposal 0 counts as 2, so outside
    // the image is the background, taken from the image's own 128-entry table.
    w.Image(1, 0, 1, 1, 2, {1}, false, /*localDepth=*/7);
    w.Trailer();
    auto gif = readGifData(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(gif);
    std::vector<int> delays;
    auto frames = ComposeAll(*gif, &delays);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(delays, (std::vector<int>{10, 25, 7, 10}));
    auto rgba = [](int i) {
        return std::vector<uint8_t>{uint8_t(i * 10), uint8_t(i * 20), uint8_t(255 - i), 255};
    };
    auto px = [&](size_t f, int x) {
        return std::vector<uint8_t>(frames[f].begin() + x * 4, frames[f].begin() + x * 4 + 4);
    };
    EXPECT_EQ(px(0, 0), rgba(1));
    EXPECT_EQ(px(0, 1), rgba(2));
    EXPECT_EQ(px(1, 0), rgba(1));  // transparent index kept the old pixel
    EXPECT_EQ(px(1, 1), rgba(3));
    EXPECT_EQ(px(2, 0), rgba(0));
    EXPECT_EQ(px(2, 1), rgba(3));
    EXPECT_EQ(px(3, 1), (std::vector<uint8_t>{1, 1, 1, 255}));
    EXPECT_EQ(px(3, 0), (std::vector<uint8_t>{3, 3, 3, 255}));
}

TEST(GifReader, DamagedDataLeavesZerosAndGoesOn) {
    GifWriter w;
    w.Header(4, 2, 2);
    // End code before the row is full: row 0 keeps 0 after "1"; row 1 reads on.
    w.ImageCodes(0, 0, 4, 2, 2, {4, 1, 5, 4, 2, 2, 4, 2, 2, 5});
    // An undefined code (7 while the next free is 6) ends the row early.
    w.ImageCodes(0, 0, 4, 1, 2, {4, 3, 7, 5});
    // Truncated file in the middle of an image.
    w.Byte(0x2C);
    w.Word(0);
    w.Word(0);
    w.Word(4);
    w.Word(1);
    w.Byte(0);
    w.Byte(2);
    w.Byte(10);
    w.Byte(4);
    auto gif = readGifData(w.bytes.data(), w.bytes.size());
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->blocks.size(), 3u);
    auto rows = [&](size_t block) {
        std::vector<uint8_t> r;
        decodeImageRows(*gif, *gif->blocks[block].image, r);
        return r;
    };
    EXPECT_EQ(rows(0), (std::vector<uint8_t>{1, 0, 0, 0, 2, 2, 2, 2}));
    EXPECT_EQ(rows(1), (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(rows(2), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(GifReader, RefusesWhatIsNoGifOrTooLarge) {
    EXPECT_FALSE(readGifFile("/nonexistent.gif"));
    EXPECT_FALSE(readGifFile(SHOWROOM_FIXTURES_DIR));  // a folder
    const uint8_t notGif[] = "PNG89a.......";
    EXPECT_FALSE(readGifData(notGif, sizeof notGif));
    GifWriter big;
    big.Header(8192, 8192, 1);
    EXPECT_FALSE(readGifData(big.bytes.data(), big.bytes.size()));
    GifWriter hugeImage;
    hugeImage.Header(10, 10, 1);
    hugeImage.Byte(0x2C);
    for (int v : {0, 0, 65535, 65535}) hugeImage.Word(v);
    hugeImage.Byte(0);
    EXPECT_FALSE(readGifData(hugeImage.bytes.data(), hugeImage.bytes.size()));
    // Full-size images of a few bytes each: the pixels of all of them count,
    // against a limit given (two such images) or the reader's own.
    struct {
        int images;
        int64_t limit;
        bool read;
    } totals[] = {
        {2, 2 * kGifMaxPixels, true},
        {3, 2 * kGifMaxPixels, false},
        {int(kGifMaxTotalPixels / kGifMaxPixels), kGifMaxTotalPixels, true},
        {int(kGifMaxTotalPixels / kGifMaxPixels) + 1, kGifMaxTotalPixels, false},
    };
    for (const auto& t : totals) {
        GifWriter many;
        many.Header(2048, 2048, 1);
        for (int i = 0; i < t.images; ++i) {
            many.Byte(0x2C);
            for (int v : {0, 0, 2048, 2048}) many.Word(v);
            many.Byte(0);
            many.Byte(2);  // code size, then no data
            many.Byte(0);
        }
        many.Trailer();
        auto gif = t.limit == kGifMaxTotalPixels
                       ? readGifData(many.bytes.data(), many.bytes.size())
                       : readGifData(many.bytes.data(), many.bytes.size(), t.limit);
        EXPECT_EQ(gif != nullptr, t.read) << t.images << " images";
    }
    // Three bytes a block, each costing far more in memory: the count is bounded.
    for (size_t blocks : {kGifMaxBlocks, kGifMaxBlocks + 1}) {
        GifWriter many;
        many.Header(1, 1, 1);
        for (size_t i = 0; i < blocks; ++i) {
            many.Byte(0x21);
            many.Byte(0xFE);
            many.Byte(0);
        }
        many.Trailer();
        auto gif = readGifData(many.bytes.data(), many.bytes.size());
        EXPECT_EQ(gif != nullptr, blocks == kGifMaxBlocks) << blocks << " blocks";
    }
    // Two bytes a sub-block: only the first two are kept.
    GifWriter subs;
    subs.Header(1, 1, 1);
    subs.Byte(0x21);
    subs.Byte(0xFE);
    for (int i = 0; i < 100000; ++i) {
        subs.Byte(1);
        subs.Byte(i & 0xFF);
    }
    subs.Byte(0);
    subs.Trailer();
    auto gif = readGifData(subs.bytes.data(), subs.bytes.size());
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->blocks.size(), 1u);
    const auto& kept = gif->blocks[0].extension->subBlocks;
    ASSERT_EQ(kept.size(), kGifKeptSubBlocks);
    EXPECT_EQ(kept[1], std::vector<uint8_t>{1});
}

TEST(GifReader, BackgroundIndexOutsideATableStaysZero) {
    // An image whose 4-entry table lacks background 10 paints index 0 around
    // itself, and from then on the screen's background is index 0 even for
    // an image of the full global table.
    for (bool smallFirst : {true, false}) {
        GifWriter w;
        w.Header(4, 1, 8, /*background=*/10);
        if (smallFirst) {
            w.Control(2, 10);
            w.Image(0, 0, 2, 1, 2, {1, 1}, false, /*localDepth=*/2);
        }
        w.Control(2, 10);
        w.Image(0, 0, 2, 1, 2, {1, 1});
        w.Trailer();
        auto gif = readGifData(w.bytes.data(), w.bytes.size());
        ASSERT_TRUE(gif);
        auto frames = ComposeAll(*gif);
        ASSERT_EQ(frames.size(), smallFirst ? 2u : 1u);
        const std::vector<uint8_t>& last = frames.back();
        std::vector<uint8_t> outside(last.begin() + 12, last.end());
        EXPECT_EQ(outside, smallFirst ? (std::vector<uint8_t>{0, 0, 255, 255})
                                      : (std::vector<uint8_t>{100, 200, 245, 255}))
            << smallFirst;
        if (smallFirst) {
            EXPECT_EQ(frames[0][12 + 3], 255);
        }
    }
}

TEST(GifFrameManager, BlocksAtSixFramesAndResumesAfterAPop) {
    GifWriter w;
    w.Header(2, 2, 1);
    for (int i = 0; i < 10; ++i) {
        w.Control(2, i + 1);
        w.Image(0, 0, 2, 2, 2, {i % 2, 1, 0, 1});
    }
    w.Trailer();
    std::string path = std::string(std::getenv("SHOWROOM_CACHE_DIR")) + "/gif-manager-test.gif";
    std::filesystem::create_directories(std::getenv("SHOWROOM_CACHE_DIR"));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(w.bytes.data()),
                  static_cast<std::streamsize>(w.bytes.size()));
    }
    auto waitFor = [](auto cond) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            if (cond()) return true;
            std::this_thread::yield();
        }
        return false;
    };
    {
        GifFrameManager m;
        ASSERT_TRUE(m.start(path));
        ASSERT_TRUE(waitFor([&] { return m.queuedCount() == 6; }));
        // The producer waits with six queued; it does not get further on its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(m.queuedCount(), 6u);
        EXPECT_FALSE(m.isFinished());
        int running = 0;
        _GifFrameBuf* f = nullptr;
        ASSERT_TRUE(waitFor([&] { return (f = m.popFrame(&running)) != nullptr; }));
        EXPECT_NE(running, 0);
        EXPECT_FLOAT_EQ(f->delay, 0.01f);
        EXPECT_EQ(f->size, 16);
        m.releaseFrame(f);
        ASSERT_TRUE(waitFor([&] { return m.queuedCount() == 6; }));
        // A frame taken earlier and not yet released stays valid.
        _GifFrameBuf *a = nullptr, *b = nullptr;
        ASSERT_TRUE(waitFor([&] { return (a = m.popFrame(&running)) != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return (b = m.popFrame(&running)) != nullptr; }));
        EXPECT_FLOAT_EQ(b->delay, 0.03f);
        m.releaseFrame(b);
        EXPECT_FLOAT_EQ(a->delay, 0.02f);
        ASSERT_EQ(a->data.size(), 16u);
        EXPECT_EQ(a->data[0], 10);  // frame 1 starts with index 1
        m.releaseFrame(a);
        int wgot = 0, hgot = 0;
        EXPECT_TRUE(m.getCanvasSize(&wgot, &hgot));
        EXPECT_EQ(wgot, 2);
        EXPECT_EQ(hgot, 2);
        // Destroyed while the producer waits: returns.
    }
    {
        GifFrameManager m;
        ASSERT_TRUE(m.start(path));
        int got = 0, running = 1;
        for (int guard = 0; guard < 100000 && (running || m.queuedCount()); ++guard) {
            if (auto* f = m.popFrame(&running)) {
                ++got;
                m.releaseFrame(f);
            }
            std::this_thread::yield();
        }
        EXPECT_EQ(got, 10);
    }
    GifFrameManager missing;
    ASSERT_TRUE(missing.start("/nonexistent.gif"));
    int running = 1;
    EXPECT_TRUE(waitFor([&] {
        missing.popFrame(&running);
        return running == 0;
    }));
    EXPECT_FALSE(GifFrameManager().start(""));
    std::remove(path.c_str());
}
