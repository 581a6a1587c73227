/*
 * Plays GIF gifts on the scene host and checks which pixels reach the window, when the end is
 * reported and how often. The scene moves on the virtual clock while the decoder works in real
 * time, so a test shows a first frame, waits for the decoder and then measures clock time.
 * Expected pixels come from a raw dump stored beside the fixture, and the endless animation is put
 * together in memory and written to the build folder. The last test needs no engine: it checks on
 * a real folder how a package's entry file is picked.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "GiftSceneTestSupport.h"
#include "engine/GxSprite.h"
#include "engine/GxTexture2D.h"
#include "gift/GiftGifScene.h"

using namespace gx;

namespace gifttest {
namespace {

const std::string kAnim = std::string(SHOWROOM_FIXTURES_DIR) + "/gift/anim.gif";

// A file that cannot be opened gives an empty vector, so callers check the size before indexing.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class GiftGifSceneTest : public GiftSceneTest {
  protected:
    // The engine runs on the virtual clock, the decoder in real time: let it
    // finish so frame timing depends on the clock alone.
    void waitForDecoder() {
        // The cast holds because the tests calling this have just run a Gif gift.
        auto* layer = static_cast<gift::GiftGifScene*>(host_.giftLayer());
        ASSERT_NE(layer, nullptr);
        // Measured in real time, since nothing in this loop moves the virtual clock; a stuck
        // decoder fails the test instead of hanging it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!layer->frameManager()->isFinished() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(layer->frameManager()->isFinished());
    }
    // Null until the layer has its child. A sprite returned here may still be without a texture,
    // which is why the test waits for one.
    GxSprite* gifSprite() {
        GxNode* layer = host_.giftLayer();
        if (!layer || layer->getChildrenCount() == 0) return nullptr;
        return static_cast<GxSprite*>(layer->getChildren()->objectAtIndex(0));
    }
};

// anim.gif: 40 x 30, six frames of 0.2 s. On a 320 x 240 window the sprite
// is scaled by 8 and its first frame shows the reference decoder's pixels.
TEST_F(GiftGifSceneTest, SpansTheWindowShowsTheFramesAndEndsOnce) {
    start(320, 240);
    ASSERT_TRUE(host_.runGift(gift::GiftKind::Gif, kAnim, 1));
    GxSprite* sprite = gifSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getPosition().x, 160);
    EXPECT_EQ(sprite->getPosition().y, 120);
    ASSERT_TRUE(framesUntil([&] { return sprite->getTexture() != nullptr; }, 300));
    waitForDecoder();  // after the first pop the rest fits the queue
    const double firstShown = plat::Now();
    EXPECT_FLOAT_EQ(sprite->getScale(), 8.0f);
    EXPECT_EQ(sprite->getTexture()->getContentSize().width, 40);
    EXPECT_EQ(sprite->getTexture()->getContentSize().height, 30);

    host_.runFrames(1);
    plat::gl::Frame f = host_.lastFrame();
    writePng(f, "gif");
    // Inside blocks of equal texels the scaled picture equals the reference.
    std::vector<uint8_t> ref = ReadFile(kAnim.substr(0, kAnim.size() - 3) + "rgba");
    // The first frame takes 40 x 30 x 4 = 4800 bytes; the indexing below relies on them being
    // there.
    ASSERT_GE(ref.size(), 40u * 30 * 4);
    auto texel = [&](int x, int y) {
        const uint8_t* p = &ref[(static_cast<size_t>(y) * 40 + x) * 4];
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    int checked = 0;
    // Border texels are left out so that the 3 x 3 neighbourhood stays inside the picture.
    for (int ty = 1; ty < 29; ++ty) {
        for (int tx = 1; tx < 39; ++tx) {
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    flat = flat && texel(tx + dx, ty + dy) == texel(tx, ty);
            if (!flat) continue;
            // Adding 4 aims at the middle of the texel's 8 x 8 block: texel (1, 1) is read at
            // pixel (12, 12).
            ASSERT_EQ(f.At(tx * 8 + 4, ty * 8 + 4), texel(tx, ty)) << tx << "," << ty;
            ++checked;
        }
    }
    // Without this the loop would also pass if it found no flat block to compare.
    EXPECT_GT(checked, 200);

    ASSERT_TRUE(framesUntil([&] { return host_.playEnded(); }, 600));
    // Six frames of 0.2 s from the first one shown.
    EXPECT_NEAR(plat::Now() - firstShown, 1.2, 0.15);
    // Another second of clock time would show a second end report.
    runSeconds(1);
    EXPECT_EQ(host_.playEndCount(), 1);
}

TEST_F(GiftGifSceneTest, UnreadableFileEndsAtOnceAndAStoppedGifReportsNothing) {
    struct Case {
        const char* path;
        bool stopEarly;
        int ends;
    } cases[] = {
        {"/nonexistent/gift.gif", false, 1},
        {"", false, 1},  // no decoder thread: counts as finished
        {kAnim.c_str(), true, 0},
    };
    for (const Case& c : cases) {
        start(64, 48);
        ASSERT_TRUE(host_.runGift(gift::GiftKind::Gif, c.path, 1));
        host_.runFrames(1);
        if (!c.stopEarly) waitForDecoder();
        if (c.stopEarly) {
            // A quarter of the 1.2 s animation, so the stop comes while it is still playing.
            runSeconds(0.3);
            EXPECT_FALSE(host_.playEnded());
            host_.stop();
        } else {
            runSeconds(0.3);
            // Read before stop(), so the count belongs to the run itself.
            int ends = host_.playEndCount();
            host_.stop();
            EXPECT_EQ(ends, c.ends) << c.path;
        }
        if (c.stopEarly) {
            EXPECT_EQ(host_.playEndCount(), 0);
        }
        // The next row calls start() again and needs the engine gone by then.
        gxtest::shutdownEngine();
    }
}

// Two 1 x 1 images of 655.35 s each: the animation still ends after a minute.
TEST_F(GiftGifSceneTest, AGifThatWouldPlayForeverIsCappedInTime) {
    std::vector<uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    for (int i = 0; i < 2; ++i) {
        const uint8_t image[] = {0x21, 0xF9, 4,    0,    0xFF, 0xFF, 0, 0,        // delay 65535
                                 0x2C, 0,    0,    0,    0,    1,    0, 1, 0, 0,  // 1 x 1
                                 2,    2,    0x44, 0x01, 0};                      // clear, 0, end
        gif.insert(gif.end(), std::begin(image), std::end(image));
    }
    gif.push_back(0x3B);
    std::string path = std::string(SHOWROOM_BUILD_DIR) + "/gift_endless.gif";
    {
        // The inner scope closes the stream, so the whole file is on disk before the gift opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(gif.data()),
                  static_cast<std::streamsize>(gif.size()));
    }
    start(16, 16);
    ASSERT_TRUE(host_.runGift(gift::GiftKind::Gif, path, 1));
    const double begin = plat::Now();
    host_.runFrames(1);
    waitForDecoder();
    // 2100 frames are 70 s, ten more than the minute allowed, while the two images ask for 1310.7
    // s.
    ASSERT_TRUE(framesUntil([&] { return host_.playEnded(); }, 30 * 70));
    EXPECT_NEAR(plat::Now() - begin, gift::GiftGifAnimate::kMaxPlaySeconds, 0.5);
    EXPECT_EQ(host_.playEndCount(), 1);
}

TEST(GiftPackage, FirstEntryByNameWhateverTheListingOrder) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "gift_package_listing";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Created out of name order; "a.sam.png" sorts before "b.sam" but must not match, as ".sam" is
    // not at its end.
    for (const char* name : {"b.sam", "c.xml", "a.xml", "z.sam", "a.sam.png"})
        std::ofstream(dir / name) << "x";
    EXPECT_EQ(gift::firstPackageEntry(dir.string(), ".xml"), (dir / "a.xml").string());
    EXPECT_EQ(gift::firstPackageEntry(dir.string(), ".sam"), (dir / "b.sam").string());
    EXPECT_EQ(gift::firstPackageEntry(dir.string(), ".json"), "");
    // A missing folder gives the same empty answer as a folder without a match.
    EXPECT_EQ(gift::firstPackageEntry((dir / "none").string(), ".xml"), "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gifttest
