// The ".sam" player node and the SWF gift with its sections and sounds.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GiftSceneTestSupport.h"
#include "engine/GxTextureCache.h"
#include "gift/Classes/SamSpriteRegistry.h"
#include "gift/GiftSWFScene.h"
#include "platform/ui/AlertView.h"

using namespace gx;

namespace gifttest {
namespace {

// Records the scene's sound calls with the section playing at the time.
class RecordingSound : public gift::GiftSoundFacade {
  public:
    void preloadEffect(const std::string& path) override { add("preload", path); }
    void playEffect(const std::string& path, bool loop) override {
        add(loop ? "loop" : "play", path);
    }
    void stopAllEffects() override { add("stopAll", ""); }
    void unloadEffect(const std::string& path) override { add("unload", path); }
    void end() override { add("end", ""); }

    void add(const std::string& what, const std::string& path) {
        std::string entry = what;
        if (!path.empty()) entry += " " + std::filesystem::path(path).filename().string();
        if (scene && scene->node() && what == "play")
            entry += " in " + scene->node()->playState().section;
        calls.push_back(entry);
    }
    gift::GiftSWFScene* scene = nullptr;
    std::vector<std::string> calls;
};

class GiftSwfSceneTest : public GiftSceneTest {
  protected:
    void SetUp() override {
        GiftSceneTest::SetUp();
        gift::GiftSWFScene::setSoundFacade(&sound_);
    }
    void TearDown() override {
        GiftSceneTest::TearDown();
        gift::GiftSWFScene::setSoundFacade(nullptr);
    }
    gift::GiftSWFScene* play(const std::string& sam) {
        sound_.scene = nullptr;  // an earlier engine's scene is gone
        if (!host_.runGift(gift::GiftKind::Swf, sam, 1)) return nullptr;
        host_.runFrames(1);
        auto* layer = dynamic_cast<gift::GiftSWFScene*>(host_.giftLayer());
        sound_.scene = layer;
        return layer;
    }
    RecordingSound sound_;
};

// gift.sam: 24 frames at 12 fps, sections mixed 0-7, audio1 8-15, audio2 16-23.
TEST_F(GiftSwfSceneTest, SectionsWithTheirSoundsThenStop) {
    start(320, 240);
    gift::GiftSWFScene* scene = play(Scenes("swf/gift.sam"));
    ASSERT_NE(scene, nullptr);
    EXPECT_FLOAT_EQ(scene->getDuration(), 24.0f / 12 + 0.5f);
    SwfAnim::SwfAnimNode* node = scene->node();
    // c = 320 / 640: the node sits at (160, c x 170.2127659574468) with scale c.
    EXPECT_FLOAT_EQ(node->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 160);
    EXPECT_FLOAT_EQ(node->getPosition().y, static_cast<float>(0.5 * 170.2127659574468));
    EXPECT_EQ(node->getContentSize().width, 200);
    EXPECT_EQ(node->getContentSize().height, 120);
    EXPECT_EQ(node->playState().section, "mixed");
    ASSERT_EQ(sound_.calls, (std::vector<std::string>{"preload audio1.mp3", "preload audio2.mp3"}));

    runSeconds(0.5);
    plat::gl::Frame f = host_.lastFrame();
    writePng(f, "swf");
    // Frame 6 from the file's rules (rows from the top): the ring, 16 x 16 at
    // (150, 30) of the 200 x 120 node drawn at half size around (160, 85.1),
    // covers the 8 x 8 pixels from (185, 140); its white texels are tinted
    // 255,200,0 at alpha 6 x 12 and its hole stays clear. The star's blue
    // diamond (32 x 32, half size) lies left of it, and nothing else is drawn.
    constexpr uint32_t kRing = 0xffc80048u, kStar = 0x2878ffffu;
    for (int i = 0; i < 8; ++i) {
        for (int edge : {0, 1, 6, 7}) {
            EXPECT_EQ(f.At(185 + i, 140 + edge), kRing) << i << "," << edge;
            EXPECT_EQ(f.At(185 + edge, 140 + i), kRing) << edge << "," << i;
        }
    }
    for (int y = 143; y <= 144; ++y)
        for (int x = 188; x <= 189; ++x) EXPECT_EQ(f.At(x, y), 0u) << x << "," << y;
    int star = 0, stray = 0;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const uint32_t px = f.At(x, y);
            const bool inRing = x >= 185 && x < 193 && y >= 140 && y < 148;
            if (px == kStar && x < 185) ++star;
            // Edges of the star blend its blue with the clear background.
            const bool blue = (px >> 8 & 0xff) >= (px >> 24) && (px & 0xff) != 0;
            stray += px != 0 && !inRing && !(blue && x < 185);
        }
    }
    EXPECT_GT(star, 90);  // 128 pixels less its blended edges
    EXPECT_LE(star, 128);
    EXPECT_EQ(stray, 0);
    runSeconds(2.5);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{
                                "preload audio1.mp3", "preload audio2.mp3",
                                "play audio1.mp3 in audio1", "play audio2.mp3 in audio2", "stopAll",
                                "unload audio1.mp3", "unload audio2.mp3", "end"}));
    EXPECT_FALSE(node->playState().isValid);
    EXPECT_EQ(SwfAnim::spriteCount(), 0u) << "every sprite released";
    EXPECT_TRUE(SwfAnim::defRegistry().empty());

    // The view's own stop later: no sound stopped again, the facade ended again.
    sound_.calls.clear();
    scene->stopAnimation();
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"end"}));
}

TEST_F(GiftSwfSceneTest, AMissingSectionStopsTheSoundsThatFollow) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "gift_swf_three_sounds";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"gift.sam", "star.png", "ring.png", "audio1.mp3", "audio2.mp3"})
        fs::copy_file(Scenes(std::string("swf/") + name), dir / name);
    fs::copy_file(Scenes("swf/audio1.mp3"), dir / "audio3.mp3");  // no section audio3

    start(160, 120);
    gift::GiftSWFScene* scene = play((dir / "gift.sam").string());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->audioFiles().size(), 3u);
    runSeconds(3);
    EXPECT_EQ(sound_.calls,
              (std::vector<std::string>{"preload audio1.mp3", "preload audio2.mp3",
                                        "preload audio3.mp3", "play audio1.mp3 in audio1",
                                        "play audio2.mp3 in audio2", "stopAll", "unload audio1.mp3",
                                        "unload audio2.mp3", "unload audio3.mp3", "end"}));
    fs::remove_all(dir);
}

TEST_F(GiftSwfSceneTest, SheetAndSeparateImagesDrawTheSame) {
    plat::gl::Frame frames[2];
    const char* packages[] = {"swf/gift.sam", "swf-sheet/gift.sam"};
    for (int i = 0; i < 2; ++i) {
        start(320, 240);
        gift::GiftSWFScene* scene = play(Scenes(packages[i]));
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->node()->usesSheet(), i == 1);
        runSeconds(0.4);
        frames[i] = host_.lastFrame();
        host_.stop();
        gxtest::shutdownEngine();
    }
    ASSERT_EQ(frames[0].rgba.size(), frames[1].rgba.size());
    // Both draw the same quads; texels at the sheet's inner edges may blend.
    int drawn = 0, differing = 0;
    for (size_t p = 0; p < frames[0].rgba.size(); p += 4) {
        bool any = frames[0].rgba[p + 3] != 0 || frames[1].rgba[p + 3] != 0;
        drawn += any;
        int d = 0;
        for (int c = 0; c < 4; ++c)
            d = std::max(d, std::abs(frames[0].rgba[p + c] - frames[1].rgba[p + c]));
        differing += d > 8;
    }
    EXPECT_GT(drawn, 100);
    EXPECT_LT(differing, drawn / 10);
}

TEST_F(GiftSwfSceneTest, UnplayableFilesMakeNoSceneAndLeaveNothing) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "gift_swf_bad";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "bad.sam") << "MAS.garbage";
    start(64, 48);
    EXPECT_FALSE(host_.runGift(gift::GiftKind::Swf, (dir / "bad.sam").string(), 1));
    EXPECT_FALSE(host_.runGift(gift::GiftKind::Swf, (dir / "none.sam").string(), 1));
    EXPECT_EQ(SwfAnim::spriteCount(), 0u);
    EXPECT_TRUE(sound_.calls.empty());
    fs::remove_all(dir);
}

// Without a listener a node holds the last frame of its section; an image
// missing from the package is left out and the rest plays.
TEST_F(GiftSwfSceneTest, NodeHoldsItsSectionEndAndDrawsWhatItHas) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "gift_swf_no_star";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* name : {"gift.sam", "ring.png"})
        fs::copy_file(Scenes(std::string("swf/") + name), dir / name);

    start(320, 240);
    SwfAnim::SwfAnimNode* node =
        SwfAnim::SwfAnimNode::create((dir / "gift.sam").string(), 7, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(SwfAnim::spriteCount(), 1u) << "only the ring";
    EXPECT_FALSE(node->PlaySection(""));
    EXPECT_EQ(node->animState(), 0);
    ASSERT_TRUE(node->PlaySection("audio1"));
    GxScene* scene = GxScene::create();
    node->setPosition(GxPoint(160, 120));
    scene->addChild(node);
    host_.runScene(scene);
    runSeconds(1.5);
    EXPECT_EQ(node->animState(), 2);
    EXPECT_FLOAT_EQ(node->playState().frame, 15);
    int drawn = 0;
    plat::gl::Frame f = host_.lastFrame();
    for (size_t p = 3; p < f.rgba.size(); p += 4) drawn += f.rgba[p] != 0;
    EXPECT_GT(drawn, 20);
    EXPECT_LT(drawn, 16 * 16) << "the ring alone";
    SwfAnim::UnloadSwfAnimMainDef((dir / "gift.sam").string());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gifttest

namespace gifttest {
namespace {

// An engine ended without the scene's own stop (the director ended by
// whoever owns it) takes the images' textures along: the next engine, whose
// context knows other texture names, loads them afresh and draws the same.
TEST_F(GiftSwfSceneTest, ImagesDoNotOutliveTheEngineThatLoadedThem) {
    plat::gl::Frame first;
    for (int run = 0; run < 2; ++run) {
        start(96, 96);
        ASSERT_NE(play(Scenes("swf/gift.sam")), nullptr);
        EXPECT_GT(SwfAnim::spriteCount(), 0u);
        runSeconds(0.5);
        const plat::gl::Frame frame = host_.lastFrame();
        if (run == 0) first = frame;
        EXPECT_TRUE(frame.rgba == first.rgba) << "run " << run << " draws otherwise";
        GxDirector* director = GxDirector::sharedDirector();
        director->end();
        director->mainLoop();
        EXPECT_EQ(SwfAnim::spriteCount(), 0u) << "run " << run;
        host_.stop();
    }
}

}  // namespace
}  // namespace gifttest

namespace gifttest {
namespace {

// A one-frame ".sam" naming the given images (none of which exists).
std::string WriteSamNaming(const std::filesystem::path& file,
                           const std::vector<std::string>& images) {
    std::string b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(0x2E53414D, 4);
    put(1, 4);
    put(10, 1);                                   // frame rate
    for (int i = 0; i < 4; ++i) put(20 * 16, 4);  // rectangle
    put(static_cast<uint32_t>(images.size()), 2);
    for (const std::string& name : images) {
        put(static_cast<uint32_t>(name.size()), 2);
        b += name;
        put(1, 2);
        put(1, 2);
        for (int i = 0; i < 4; ++i) put(0, 4);
        put(0, 2);
        put(0, 2);
    }
    put(1, 2);  // one frame, no records
    put(0, 1);
    std::ofstream(file, std::ios::binary) << b;
    return file.string();
}

// A package naming many absent images tells the user once per animation,
// not with an alert for every name.
TEST_F(GiftSwfSceneTest, MissingImagesAreReportedOncePerAnimation) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "gift_swf_missing_many";
    fs::remove_all(dir);
    fs::create_directories(dir);
    start(64, 48);
    ui::AlertView::dismissAllForTesting();
    for (int round = 0; round < 2; ++round) {
        std::string sam =
            WriteSamNaming(dir / ("m" + std::to_string(round) + ".sam"), {"a", "b", "c", "d"});
        SwfAnim::SwfAnimNode* node = SwfAnim::SwfAnimNode::create(sam, 0, nullptr);
        ASSERT_NE(node, nullptr);
        auto alerts = ui::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), static_cast<size_t>(round + 1)) << "round " << round;
        EXPECT_EQ(alerts.back()->message, "a is missing.");
        EXPECT_EQ(alerts.back()->title, "Error");
        SwfAnim::UnloadSwfAnimMainDef(sam);
    }
    ui::AlertView::dismissAllForTesting();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace gifttest
