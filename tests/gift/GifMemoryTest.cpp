// What the GIF reader holds while a file plays, counted by this binary's own
// operator new: a few bytes can declare many full-size images.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "gift/GifReader.h"

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* CountedAlloc(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    size_t live = g_live += malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(size_t size) {
    return CountedAlloc(size);
}
void* operator new[](size_t size) {
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedFree(p);
}

using namespace gift;

TEST(GifMemory, HoldsOneImageOfIndicesWhileComposing) {
    constexpr int kSide = 2048;
    constexpr int kImages = 16;
    std::vector<uint8_t> file = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&](int v) {
        file.push_back(uint8_t(v & 0xFF));
        file.push_back(uint8_t(v >> 8));
    };
    word(kSide);
    word(kSide);
    file.insert(file.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two-entry table
    for (int i = 0; i < kImages; ++i) {
        file.insert(file.end(), {0x21, 0xF9, 4, 0x08, 10, 0, 0, 0});  // disposal 2
        file.push_back(0x2C);
        for (int v : {0, 0, kSide, kSide}) word(v);
        // No local table; code size 2; one sub-block: clear, 1, 1, then nothing.
        file.insert(file.end(), {0, 2, 2, 0x4C, 0x00, 0});
    }
    file.push_back(0x3B);
    ASSERT_LT(file.size(), 512u);

    const size_t indexBytes = size_t(kSide) * kSide;
    const size_t canvasBytes = indexBytes * 4;
    const size_t before = g_live.load();
    g_peak = before;
    int frames = 0;
    {
        auto gif = readGifData(file.data(), file.size());
        ASSERT_TRUE(gif);
        GifComposeState state;
        for (;;) {
            const uint8_t* canvas = nullptr;
            int delay = 0;
            GifComposeResult r = composeNextFrame(*gif, state, &canvas, &delay);
            if (r == GifComposeResult::Done) break;
            state.index += 1;
            if (r == GifComposeResult::Frame) {
                ++frames;
                // The pixels the image's codes gave, on the table's colours.
                EXPECT_EQ(canvas[0], 255);
                EXPECT_EQ(canvas[4], 255);
                EXPECT_EQ(canvas[8], 0);
                EXPECT_EQ(canvas[canvasBytes - 1], 255);
            }
        }
    }
    EXPECT_EQ(frames, kImages);
    const size_t held = g_peak.load() - before;
    // The canvas and one image's indices, with room for the small records;
    // decoding every image at once held all sixteen.
    EXPECT_LE(held, canvasBytes + indexBytes + (1u << 20)) << held / (1 << 20) << " MiB";
}
