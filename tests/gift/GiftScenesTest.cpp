// Particle, shape and sequence gifts, and the sequence animation loader.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "GiftSceneTestSupport.h"
#include "engine/GxAnimate.h"
#include "engine/GxAnimation.h"
#include "engine/GxArray.h"
#include "engine/GxDirector.h"
#include "engine/GxLayer.h"
#include "engine/GxParticleSystemQuad.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteBatchNode.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxApplication.h"
#include "gift/GiftSequenceScene.h"
#include "gift/GiftShapeScene.h"
#include "gift/SequenceAnimLoader.h"

using namespace gx;
using gift::GiftShapeScene;

namespace gifttest {
namespace {

// Packed with red in the top byte and alpha in the lowest, as Frame::At returns it.
constexpr uint32_t kYellow = 0xffdc00ffu;  // icon.png

// Owns a folder with a unique name and removes it with its contents, so it has to outlive the use
// of the paths that write() returns.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/gift-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string write(const std::string& name, const std::string& text) const {
        std::string p = path_ + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Writing the same name again replaces the text.
        std::ofstream(p) << text;
        return p;
    }

  private:
    std::string path_;
};

// Allows for float rounding in scaled points; both coordinates must be within a thousandth.
bool Near(const GxPoint& p, float x, float y) {
    return std::abs(p.x - x) < 1e-3f && std::abs(p.y - y) < 1e-3f;
}

// ---------------------------------------------------------------------------

using GiftParticleSceneTest = GiftSceneTest;

TEST_F(GiftParticleSceneTest, FountainOfIconsFromTheMiddle) {
    start(320, 240);
    ASSERT_TRUE(host_.runGift(gift::GiftKind::Particle, Scenes("icon.png"), 51));
    host_.runFrames(1);
    GxNode* layer = host_.giftLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    // The emitter is the layer's single child, as the count above has checked.
    auto* emitter = static_cast<GxParticleSystemQuad*>(layer->getChildren()->objectAtIndex(0));
    EXPECT_EQ(emitter->getTotalParticles(), 600u);
    EXPECT_FLOAT_EQ(emitter->getScale(), 0.5f);  // 320 / 640
    EXPECT_TRUE(Near(emitter->getPosition(), 160, 120));
    runSeconds(2);
    // About 150 a second living 1.5 s on average.
    EXPECT_GT(emitter->getParticleCount(), 150u);
    // 150 a second living 1.5 s gives about 225 at a time; the bounds leave room for the random
    // spread, and both lie far below the 600 the emitter can hold.
    EXPECT_LT(emitter->getParticleCount(), 320u);
    plat::gl::Frame f = host_.lastFrame();
    writePng(f, "particle");
    // Counts exact matches alone, so blended pixels at the edges of icons do not add to it.
    int yellow = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) yellow += f.At(x, y) == kYellow;
    EXPECT_GT(yellow, 100);
}

TEST_F(GiftParticleSceneTest, NoNewPictureWithoutAGiftAndTheFirstOneOnTheNextTick) {
    start(64, 48);
    auto* director = GxDirector::sharedDirector();
    GxDisplayLink* link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    ASSERT_NE(link, nullptr);
    plat::gl::GLSurface& surface = EAGLView::sharedEGLView()->renderer()->surface();
    // Laying the view out clears it once; a firing without a scene draws and
    // counts that same empty picture again (nothing new to show), and with
    // nothing to do the link rests.
    const unsigned frames = director->getTotalFrames();
    // Frames, pictures and firings are counted from here, because laying out the view has already
    // added to them.
    const uint64_t pictures = surface.pictureCount();
    const unsigned long fires = link->fireCount();
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_LE(link->fireCount(), fires + 2);
    // Each firing counts as a frame even when it shows nothing new; the picture count below is
    // what must stand still.
    EXPECT_EQ(director->getTotalFrames(), frames + (link->fireCount() - fires));
    EXPECT_EQ(surface.pictureCount(), pictures);

    GxScene* scene = GxScene::create();
    scene->addChild(GxLayerColor::create(gxColor4B{200, 0, 0, 255}));
    host_.runScene(scene);
    // Starting the scene gives the director a display link of its own.
    link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    const unsigned long arrived = link->fireCount();
    const unsigned before = director->getTotalFrames();
    // Waits for a single firing, so that the counts below can ask for exactly one more frame and
    // one more picture.
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return link->fireCount() >= arrived + 1; }, 10));
    EXPECT_EQ(director->getTotalFrames(), before + 1);
    EXPECT_EQ(surface.pictureCount(), pictures + 1);
    plat::gl::Frame f = host_.lastFrame();
    ASSERT_FALSE(f.empty());
    // The layer's colour in packed form: red 200 is 0xc8 and the alpha is full.
    EXPECT_EQ(f.At(32, 24), 0xc80000ffu);
}

TEST_F(GiftParticleSceneTest, MissingIconMakesNoScene) {
    start(64, 48);
    // The failure comes back from runGift() itself, so a caller learns at once that no gift will
    // play.
    EXPECT_FALSE(host_.runGift(gift::GiftKind::Particle, Scenes("none.png"), 51));
}

// ---------------------------------------------------------------------------

TEST(GiftShapeLayout, FitsTheAreaIntoTheWindow) {
    // The area of 805 x 500 is shrunk to fit but not enlarged, then centred. At 1024 x 768 the
    // scale stays 1 and the offsets are (1024 - 805) / 2 = 109.5 and (768 - 500) / 2 = 134.
    struct Case {
        float w, h, scale, offsetX, offsetY;
    } cases[] = {
        {1024, 768, 1, 109.5f, 134},  {768, 1024, 768.0f / 805, 0, 273.5f},
        {805, 500, 1, 0, 0},          {400, 400, 400.0f / 805, 0, 76},  // (400 - (int)248.4) / 2
        {1000, 250, 0.5f, 98.75f, 0},  // (1000 - 402) / 2 = 299? see below
    };
    // Replaces the offset in the table's last row. The scale is 250 / 500 = 0.5, the scaled width
    // 402.5 is cut to 402, and half of the remaining 598 is 299.
    cases[4].offsetX = (1000 - static_cast<int>(250.0f / 500 * 805)) * 0.5f;
    for (const Case& c : cases) {
        // Two opposite corners of the area; fitShapeToWindow() moves them in place as well as
        // returning the layout.
        std::vector<GxPoint> points = {GxPoint(0, 0), GxPoint(805, 500)};
        GiftShapeScene::Layout l = GiftShapeScene::fitShapeToWindow(c.w, c.h, points);
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.offsetX, c.offsetX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.offsetY, c.offsetY) << c.w << "x" << c.h;
        // Shape y runs downwards, window y upwards.
        EXPECT_TRUE(Near(points[0], c.offsetX, c.offsetY + c.scale * 500));
        // The corner with the largest shape y lands at the bottom offset, the one with y 0 at the
        // top.
        EXPECT_TRUE(Near(points[1], c.offsetX + c.scale * 805, c.offsetY));
    }
}

TEST(GiftShapeLayout, StartPointsInFourBandsAroundTheArea) {
    // The scale keeps its default, and the bands are measured around an area of the full 805 x
    // 500.
    GiftShapeScene::Layout l;
    l.offsetX = 109.5f;
    l.offsetY = 134;
    // 8 points: 0-2 left (0.25 still left), 3-4 above (0.5 still above), 5-6 right, 7 below.
    const char* bands = "LLLAARRB";
    for (size_t i = 0; i < 8; ++i) {
        // The random part is passed in, so both ends of its range and the middle can be tried: the
        // band must depend on the index alone.
        for (float r : {0.0f, 0.5f, 0.999f}) {
            GxPoint p = GiftShapeScene::startPoint(l, i, 8, r);
            // Left and right are tested before above and below, so a point beyond a corner counts
            // as a side.
            char band = p.x < l.offsetX          ? 'L'
                        : p.x >= l.offsetX + 805 ? 'R'
                        : p.y > l.offsetY + 500  ? 'A'
                        : p.y <= l.offsetY       ? 'B'
                                                 : '?';
            EXPECT_EQ(band, bands[i]) << "point " << i << " r " << r;
        }
    }
    // Index 0 with the middle value starts 135 to the left of the area and halfway up its height,
    // at (-25.5, 384).
    EXPECT_TRUE(Near(GiftShapeScene::startPoint(l, 0, 8, 0.5f), 109.5f - 135, 134 + 250));
}

TEST(GiftShapeFiles, XmlAndJsonReadersAndTheirDamage) {
    TempDir dir;
    // The elements named "other" are passed over, and leftWidth is taken off each x: 400 - 50 =
    // 350.
    std::vector<GxPoint> p = GiftShapeScene::readShapeXml(
        dir.write("a.xml",
                  "<shape><points leftWidth=\"50\"><point x=\"400\" y=\"100\"/><other/>"
                  "<point y=\"7\"/><point x=\"60\"/></points></shape>"));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_TRUE(Near(p[0], 350, 100));
    EXPECT_TRUE(Near(p[1], -50, 7));  // a missing value counts as 0
    // Here y is missing and counts as 0, while x still loses the margin: 60 - 50 = 10.
    EXPECT_TRUE(Near(p[2], 10, 0));
    p = GiftShapeScene::readShapeXml(
        dir.write("b.xml", "<shape><points><point x=\"5\" y=\"6\"/></points></shape>"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(Near(p[0], 5, 6));  // no leftWidth: 0

    const struct {
        const char* text;
        size_t points;
    } bad[] = {
        {"<shape><list/><points><point x=\"1\" y=\"1\"/></points></shape>",
         0},                                             // first child not points
        {"<shape><points><point x=\"1\" y=\"1\"/>", 0},  // unterminated
    };
    for (const auto& b : bad) {
        // Damage of this kind gives no points at all, not the ones read before it.
        EXPECT_EQ(GiftShapeScene::readShapeXml(dir.write("bad.xml", b.text)).size(), b.points)
            << b.text;
    }
    // No outside entity is read into a value.
    p = GiftShapeScene::readShapeXml(
        dir.write("e.xml",
                  "<!DOCTYPE s [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><shape><points>"
                  "<point x=\"&e;\" y=\"1\"/></points></shape>"));
    // Holds both when the reader rejects the file, leaving no point to look at, and when it keeps
    // the point with an unread value as 0.
    for (const GxPoint& q : p) EXPECT_EQ(q.x, 0);
    // An empty file and a missing one both give an empty list.
    EXPECT_TRUE(GiftShapeScene::readShapeXml(dir.write("c.xml", "")).empty());
    EXPECT_TRUE(GiftShapeScene::readShapeXml("/nonexistent.xml").empty());

    p = GiftShapeScene::readShapeJson(
        dir.write("a.json", R"([{"x":1,"y":2},{"x":-3,"y":4},{"x":"5","y":6},{"x":7,"y":8}])"));
    // The third element has a string for x, so reading ends there and the good fourth one is not
    // reached.
    ASSERT_EQ(p.size(), 2u);  // stops at the first element without integers
    EXPECT_TRUE(Near(p[1], -3, 4));
    // A single object is not a list, even though it has the right fields.
    EXPECT_TRUE(GiftShapeScene::readShapeJson(dir.write("b.json", R"({"x":1,"y":2})")).empty());
    EXPECT_TRUE(GiftShapeScene::readShapeJson(dir.write("c.json", "[{\"x\":1,")).empty());
    EXPECT_TRUE(
        GiftShapeScene::readShapeJson(dir.write("d.json", R"([{"x":1e99,"y":1}])")).empty());
}

TEST(GiftShapeFiles, EveryShapeCountHasAPointListInsideTheArea) {
    // Set here because this test does without the engine fixture, which would otherwise do it.
    plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    for (int count : {50, 99, 100, 300, 520, 999, 1314, 3344}) {
        std::string name = GiftShapeScene::builtinShapeFile(count);
        ASSERT_FALSE(name.empty()) << count;
        std::vector<GxPoint> points =
            GiftShapeScene::readShapeXml(plat::Bundle::Main().ResourcesDirectory() + "/" + name);
        EXPECT_GE(points.size(), 10u) << name;
        for (const GxPoint& p : points) {
            // Points outside 805 x 500 would be placed beyond the fitted area, as the layout is
            // computed for that size.
            EXPECT_TRUE(p.x >= 0 && p.x <= 805 && p.y >= 0 && p.y <= 500) << name;
        }
    }
    EXPECT_EQ(GiftShapeScene::builtinShapeFile(520), "shapes/v520.xml");
    // A count without a shape gives an empty name; the scene test below shows what becomes of such
    // a gift.
    EXPECT_EQ(GiftShapeScene::builtinShapeFile(51), "");
}

using GiftShapeSceneTest = GiftSceneTest;

// Four icons fly to their points and rest there once 3 s are over.
TEST_F(GiftShapeSceneTest, IconsSettleOnTheFittedPoints) {
    start(322, 200);  // shape scale 0.4
    TempDir dir;
    std::string shape = dir.write(
        "s.json", R"([{"x":100,"y":100},{"x":700,"y":100},{"x":100,"y":400},{"x":400,"y":250}])");
    // A shape file given by name is used whatever the count: the four targets checked below are
    // the points in this file, not seven.
    GxScene* scene = GiftShapeScene::createScene(Scenes("icon.png"), 7, shape.c_str());
    ASSERT_NE(scene, nullptr);
    host_.runScene(scene);
    host_.runFrames(1);
    auto* layer = static_cast<GiftShapeScene*>(host_.giftLayer());
    ASSERT_FLOAT_EQ(layer->shapeScale(), 0.4f);
    ASSERT_EQ(layer->targetPoints().size(), 4u);
    // 322 / 805 and 200 / 500 are both 0.4, so no offset remains: x is 100 x 0.4 = 40 and y is 200
    // - 100 x 0.4 = 160.
    EXPECT_TRUE(Near(layer->targetPoints()[0], 40, 160));
    EXPECT_TRUE(Near(layer->targetPoints()[3], 160, 100));
    auto* batch = static_cast<GxSpriteBatchNode*>(layer->getChildren()->objectAtIndex(0));
    // One sprite for each target point.
    ASSERT_EQ(batch->getChildrenCount(), 4u);
    // Just past the 3 s of flight, so the icons are at rest when the picture is taken.
    runSeconds(3.2);
    plat::gl::Frame f = host_.lastFrame();
    writePng(f, "shape");
    // Targets count y from the bottom, so the pixels are read through at(), which turns the row
    // round.
    for (const GxPoint& p : layer->targetPoints()) {
        EXPECT_EQ(at(f, static_cast<int>(p.x), static_cast<int>(p.y)), kYellow)
            << p.x << "," << p.y;
    }
    // This spot is 60 points to the right of the nearest target, and alpha 0 there shows that no
    // icon was left on the way.
    EXPECT_EQ(at(f, 100, 150) & 0xff, 0u) << "nothing between the points";
}

TEST_F(GiftShapeSceneTest, BuiltInShapeByCountAndNoShapeForOtherCounts) {
    start(161, 100);
    GxScene* scene = GiftShapeScene::createScene(Scenes("icon.png"), 99);
    ASSERT_NE(scene, nullptr);
    host_.runScene(scene);
    host_.runFrames(1);
    auto* layer = static_cast<GiftShapeScene*>(host_.giftLayer());
    EXPECT_EQ(layer->targetPoints().size(),
              GiftShapeScene::readShapeXml(std::string(SHOWROOM_RESOURCES_DIR) + "/shapes/xin.xml")
                  .size());
    // Start and target points belong together by index, so the lists must be equally long.
    EXPECT_EQ(layer->startPoints().size(), layer->targetPoints().size());
    host_.stop();
    // The host is stopped before the engine goes, and the engine must be gone before start() is
    // called a second time.
    gxtest::shutdownEngine();

    start(161, 100);
    scene = GiftShapeScene::createScene(Scenes("icon.png"), 51);
    ASSERT_NE(scene, nullptr);  // an empty batch, nothing shown
    host_.runScene(scene);
    host_.runFrames(2);
    EXPECT_TRUE(static_cast<GiftShapeScene*>(host_.giftLayer())->targetPoints().empty());
}

// ---------------------------------------------------------------------------

class SequenceLoaderTest : public GiftSceneTest {
  protected:
    // The loader outlives a single test unless destroyed, and has to go before the engine fixture
    // looks for leaked objects.
    void TearDown() override {
        gift::Singleton<gift::SequenceAnimLoader>::destroy();
        GiftSceneTest::TearDown();
    }
};

TEST_F(SequenceLoaderTest, TotalsFramesFlipsAndFreeing) {
    start(64, 48);
    auto* loader = gift::Singleton<gift::SequenceAnimLoader>::instance();
    std::string xml = Scenes("seq/anim.xml");
    // 5 names at 0.1 s (one frame missing from the sheet) + 5 at 0.2 s.
    EXPECT_FLOAT_EQ(loader->loadAnimations(xml), 1.5f);
    const auto& byName = loader->animatesByName();
    ASSERT_EQ(byName.count("untitle0"), 1u);
    EXPECT_FALSE(byName.at("untitle0").flipX) << "\"True\" is not \"true\"";
    EXPECT_TRUE(byName.at("second").flipY);
    GxAnimate* animate = loader->getAnimate("untitle0");
    ASSERT_NE(animate, nullptr);
    // Keeps the action alive past freeAnimations(), which gives up the loader's hold on it.
    animate->retain();
    EXPECT_EQ(animate->getAnimation()->getFrames()->count(), 4u) << "only frames that exist";
    // The action lasts 4 x 0.1 s because it is built from the frames found, so it is shorter than
    // its share of the total.
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.4f);
    EXPECT_NE(GxSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("red.png"), nullptr);

    loader->freeAnimations(xml);
    EXPECT_EQ(loader->getAnimate("untitle0"), nullptr);
    EXPECT_EQ(loader->getAnimate("second"), nullptr);
    // Freeing also takes the sheet's frames out of the shared cache, where they would otherwise
    // stay for later gifts.
    EXPECT_EQ(GxSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("red.png"), nullptr);
    EXPECT_EQ(animate->getAnimation()->getFrames()->count(), 4u)
        << "a made action keeps its frames";
    // Balances the retain() above; without it the action would be left over when the fixture
    // counts engine objects.
    animate->release();
}

TEST_F(SequenceLoaderTest, DamagedFilesGiveWhatTheyCan) {
    start(64, 48);
    auto* loader = gift::Singleton<gift::SequenceAnimLoader>::instance();
    TempDir dir;
    const struct {
        const char* xml;
        float total;
    } cases[] = {
        {"<a><animation><name>n</name><delay>abc</delay><spriteFrame>x</spriteFrame></animation></"
         "a>",
         0},
        {"<a><name>early</name><animation><delay>0.5</delay><spriteFrame>x</spriteFrame>"
         "<spriteFrame>y</spriteFrame></animation></a>",
         1.0f},
        {"<a><animation><delay>-2</delay><spriteFrame>x</spriteFrame></animation></a>", 0},
        {"<a><animation><delay>1e300</delay><spriteFrame>x</spriteFrame></animation></a>", 10},
        {"<a><plist>../../etc/x.plist</plist><plist>/abs.plist</plist></a>", 0},
        {"<a><animation>", 0},
    };
    // Totals are delay times frame names: the second row gives 2 x 0.5 = 1. Unreadable and
    // negative delays add nothing, an enormous one comes out as 10, and the sheet paths that climb
    // out of the folder or are absolute add no time.
    for (const auto& c : cases) {
        std::string path = dir.write("s.xml", c.xml);
        EXPECT_FLOAT_EQ(loader->loadAnimations(path), c.total) << c.xml;
        // Freed in each round, because the next one writes different text under the same path.
        loader->freeAnimations(path);
    }
    EXPECT_EQ(loader->loadAnimations("/nonexistent/anim.xml"), 0);
}

using GiftSequenceSceneTest = GiftSceneTest;

TEST_F(GiftSequenceSceneTest, PlaysUntitle0OnceInTheMiddle) {
    start(320, 240);
    GxScene* scene = gift::GiftSequenceScene::createScene(Scenes("seq/anim.xml"), 3);
    ASSERT_NE(scene, nullptr);
    host_.runScene(scene);
    host_.runFrames(1);
    auto* layer = static_cast<gift::GiftSequenceScene*>(host_.giftLayer());
    // The duration is the loader's total for the file, 1.5 s, not the 0.4 s for which "untitle0"
    // really moves.
    EXPECT_FLOAT_EQ(layer->getDuration(), 1.5f);
    // The scene destroys the loader once it has its action, which works because an action keeps
    // its own frames.
    EXPECT_EQ(gift::Singleton<gift::SequenceAnimLoader>::t, nullptr) << "the loader is gone";
    auto* sprite = static_cast<GxSprite*>(layer->getChildren()->objectAtIndex(0));
    EXPECT_FLOAT_EQ(sprite->getScale(), 0.6f);  // 320 / 640 x 1.2
    // Red, green, blue and white: the four frames of "untitle0" that exist, in playing order.
    const uint32_t colours[] = {0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0xffffffffu};
    for (int i = 0; i < 4; ++i) {
        // Three frames of 1/30 s make one step of the animation.
        host_.runFrames(3);  // 0.1 s a frame
        plat::gl::Frame f = host_.lastFrame();
        if (i == 0) writePng(f, "sequence");
        EXPECT_EQ(at(f, 160, 120), colours[i]) << "frame " << i;
    }
    // Well past the end of the animation, so a repeat or a removed sprite would show as another
    // colour.
    runSeconds(1);
    EXPECT_EQ(at(host_.lastFrame(), 160, 120), 0xffffffffu) << "played once, stays on the last";
}

}  // namespace
}  // namespace gifttest
