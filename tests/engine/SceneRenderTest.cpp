/*
 * Runs the whole engine on the main run loop and compares presented frames with pixels worked out
 * from positions, colours and z order. The fixture's start builds the application, the view and
 * the director, and end takes them down again; a test may go through this pair several times. In
 * between, a test builds a scene, hands it to the director, waits for a number of drawn frames and
 * reads the last one. GL calls are recorded where the result is a number of draws or of released
 * names. The grid test adds a grid that inspects the GL state at the moment of its blit.
 */
#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxAction.h"
#include "engine/GxAnimate.h"
#include "engine/GxAnimation.h"
#include "engine/GxGLProgram.h"
#include "engine/GxGrid.h"
#include "engine/GxLabelTTF.h"
#include "engine/GxLayer.h"
#include "engine/GxScene.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteBatchNode.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/GxTexture2D.h"
#include "engine/math/GLMatrix.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxEGLView.h"
#include "platform/gl/GLDispatch.h"

using namespace gx;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";
// The view, the frame and the design resolution share this size, so one point of the scene is one
// pixel.
constexpr int kW = 128;
constexpr int kH = 96;
// The layer's colour: opaque dark blue.
constexpr uint32_t kBackground = 0x000080ffu;
// Colours are packed as red, green, blue, alpha from the top byte down, so gxColor4B{0, 0, 128,
// 255} is 0x000080ff.
constexpr uint32_t kGreen = 0x00ff00ffu;
constexpr uint32_t kWhite = 0xffffffffu;

class TestApp : public GxApplication {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// One gift's worth of engine: application, GL view over a parent, director
// at 1/30 s, the frames list loaded.
class SceneRenderTest : public gxtest::EngineTest {
  protected:
    // May be called again after end; a test that ends the engine itself leaves app_ empty for
    // TearDown.
    void start() {
        app_ = std::make_unique<TestApp>();
        app_->run();
        auto view = EAGLView::viewWithFrame(GxRect(0, 0, kW, kH), kEAGLColorFormatRGBA8, 0, false,
                                            nullptr, false, 0);
        ASSERT_NE(view, nullptr);
        // Asks the surface to keep presented frames, which lastFrame reads back.
        view->renderer()->surface().SetCaptureOnPresent(true);
        parent_ = std::make_shared<ui::View>(ui::Rect(0, 0, kW, kH));
        parent_->addSubview(view);
        // A plain pointer without ownership: parent_ keeps the view alive, so view_ may be used
        // only until end resets parent_.
        view_ = view.get();
        GxDirector* d = GxDirector::sharedDirector();
        GxEGLView* glView = GxEGLView::sharedOpenGLView();
        d->setOpenGLView(glView);
        // Equal frame and design sizes give a scale of 1, which the pixel positions in the tests
        // rely on.
        glView->setFrameSize(kW, kH);
        glView->setDesignResolutionSize(kW, kH, kResolutionNoBorder);
        d->setAnimationInterval(1.0 / 30);
        view_->layoutIfNeeded();
        GxSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(
            (kFixtures + "sheet.plist").c_str());
    }
    void end() {
        GxDirector* d = GxDirector::sharedDirector();
        // The director is ended and given one more pass of its loop while the view still exists.
        // The view and then the application go after that, in the reverse order of start.
        d->end();
        d->mainLoop();
        parent_.reset();
        app_.reset();
    }
    void TearDown() override {
        // Tests that call end themselves have no application left here, and the engine must not be
        // ended twice.
        if (app_) end();
        EngineTest::TearDown();
    }
    GxSprite* sprite(const char* frame, float x, float y) {
        GxSprite* s = GxSprite::createWithSpriteFrameName(frame);
        EXPECT_NE(s, nullptr) << frame;
        s->setPosition(GxPoint(x, y));
        return s;
    }
    // Runs frames on the display link until `n` more have been drawn.
    void runFrames(unsigned int n) {
        GxDirector* d = GxDirector::sharedDirector();
        // Counts drawn frames and not time, so a slow machine waits longer instead of failing; the
        // limit is 10 s. A scene in which nothing asks for a redraw could run into that limit.
        unsigned int target = d->getTotalFrames() + n;
        ASSERT_TRUE(
            plat::RunLoop::Main().RunUntil([&] { return d->getTotalFrames() >= target; }, 10));
    }
    // Returned by value, so a frame stays usable after further drawing and after end.
    plat::gl::Frame lastFrame() { return view_->renderer()->surface().LastPresentedFrame(); }
    // Pixel at GL coordinates (origin bottom-left, like the scene's points).
    static uint32_t at(const plat::gl::Frame& f, int x, int y) { return f.At(x, f.height - 1 - y); }
    // Every pixel of a 32 x 32 sprite centred at (cx, cy) (1 pixel margin) has `colour`.
    static void expectSquare(const plat::gl::Frame& f, float cx, float cy, uint32_t colour) {
        // For a centre of 64 this covers 49 to 78, inside the sprite's 48 to 79, so edge pixels do
        // not matter.
        for (int y = static_cast<int>(cy) - 15; y < static_cast<int>(cy) + 15; ++y) {
            for (int x = static_cast<int>(cx) - 15; x < static_cast<int>(cx) + 15; ++x) {
                ASSERT_EQ(at(f, x, y), colour) << "at " << x << "," << y;
            }
        }
    }

    std::unique_ptr<TestApp> app_;
    std::shared_ptr<ui::View> parent_;
    EAGLView* view_ = nullptr;
};

TEST_F(SceneRenderTest, FramesOnTheDisplayLinkAndPixelsFromTheRules) {
    start();
    GxDirector* d = GxDirector::sharedDirector();
    GxScene* scene = GxScene::create();
    scene->addChild(GxLayerColor::create(gxColor4B{0, 0, 128, 255}));
    GxSprite* mover = sprite("red.png", 24, 48);
    scene->addChild(mover);
    GxSpriteBatchNode* batch = GxSpriteBatchNode::create((kFixtures + "sheet.png").c_str());
    ASSERT_NE(batch, nullptr);
    batch->addChild(sprite("green.png", 100, 24));
    scene->addChild(batch);

    GxArray* frames = GxArray::create();
    for (const char* name : {"red.png", "green.png", "white.png"}) {
        frames->addObject(GxSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
    }
    // The move lasts 1 s and the animation 3 * 1/3 = 1 s, so both finish at about the same time,
    // with the sprite at (64, 48) showing the white frame.
    mover->runAction(GxMoveTo::create(1.0f, GxPoint(64, 48)));
    mover->runAction(GxAnimate::create(GxAnimation::createWithSpriteFrames(frames, 1.0f / 3)));
    d->runWithScene(scene);

    // Interval 2: half a second draws 15 frames, and the loop rests the
    // refreshes in between.
    GxDisplayLink* link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    unsigned long refreshesBefore = link->refreshCount();
    unsigned int framesBefore = d->getTotalFrames();
    // At 60 refreshes per second a link that woke for each of them would count 30 in this time, so
    // the bound of 17 below shows that about half are skipped.
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_NEAR(d->getTotalFrames() - framesBefore, 15, 1);
    EXPECT_LE(link->refreshCount() - refreshesBefore, 17u);

    // Let both actions finish, then compare with pixels from the rules.
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return mover->numberOfRunningActions() == 0; }, 10));
    // One further frame makes sure that the picture was drawn after the last step of the actions.
    runFrames(1);
    plat::gl::Frame f = lastFrame();
    ASSERT_EQ(f.width, kW);
    ASSERT_EQ(f.height, kH);
    if (const char* dir = std::getenv("SHOWROOM_TEST_PICTURES")) {  // a look, when asked for
        EXPECT_TRUE(plat::gl::WritePng(f, std::string(dir) + "/engine_test_scene.png"));
    }
    expectSquare(f, 64, 48, kWhite);   // moved, last animation frame
    expectSquare(f, 100, 24, kGreen);  // in the batch
    EXPECT_EQ(at(f, 2, 2), kBackground);
    EXPECT_EQ(at(f, 24, 48), kBackground) << "the sprite left its start";
    EXPECT_EQ(at(f, kW - 2, kH - 2), kBackground);
}

// A colour layer left without its shader (none in the cache when it was
// made) draws nothing and counts no draw call: the frame read back is the
// layer below it, pixel for pixel, while the same layer with its shader
// covers it.
TEST_F(SceneRenderTest, ColourLayerWithoutItsShaderDrawsNothing) {
    start();
    GxDirector* d = GxDirector::sharedDirector();
    GxScene* scene = GxScene::create();
    scene->addChild(GxLayerColor::create(gxColor4B{0, 0, 128, 255}));
    GxLayerColor* red = GxLayerColor::create(gxColor4B{255, 0, 0, 255});
    scene->addChild(red);
    GxNode* busy = GxNode::create();  // an action keeps frames coming
    scene->addChild(busy);
    busy->runAction(GxMoveBy::create(60, GxPoint(1, 0)));
    d->runWithScene(scene);
    runFrames(2);
    EXPECT_EQ(at(lastFrame(), kW / 2, kH / 2), 0xff0000ffu) << "with its shader it covers";

    // Taken away only after the red layer has been seen covering the view, so the same layer shows
    // both results.
    red->setShaderProgram<GxGLProgram>(nullptr);
    // Begun right before the single frame, so its calls are the ones counted. Two drawing layers
    // would give 2 DrawArrays; 1 is left for the layer below.
    plat::gl::ScopedCallRecorder calls;
    const unsigned int drawsBefore = GxDirector::drawCounter();
    runFrames(1);
    EXPECT_EQ(calls.Count("DrawArrays"), 1u) << calls.Dump();
    EXPECT_EQ(GxDirector::drawCounter(), drawsBefore + 1) << "the layer below only";
    const plat::gl::Frame f = lastFrame();
    ASSERT_EQ(f.width, kW);
    ASSERT_EQ(f.height, kH);
    for (int y = 0; y < kH; ++y) {
        // Compares the whole view, so even a partial red draw would be found.
        for (int x = 0; x < kW; ++x) ASSERT_EQ(at(f, x, y), kBackground) << x << "," << y;
    }
}

TEST_F(SceneRenderTest, BatchDrawsLikeSpritesOneByOne) {
    // The sprites are 32 pixels wide but only 20 by 10 apart, so neighbours overlap and the z
    // order shows in the pixels. The list is not sorted by z, which makes the engine do the
    // sorting.
    const struct {
        const char* frame;
        float x, y;
        int z;
    } layout[] = {{"red.png", 30, 30, 0},
                  {"green.png", 50, 40, 1},
                  {"blue.png", 70, 50, -1},
                  {"white.png", 90, 60, 2}};
    plat::gl::Frame frames[2];
    // Pass 0 puts the sprites straight into the scene, pass 1 into a batch. The engine is
    // restarted for each, so both begin from the same state.
    for (int pass = 0; pass < 2; ++pass) {
        start();
        GxScene* scene = GxScene::create();
        // In pass 0 the layer is a sibling of the sprites, so it needs a z below the lowest of
        // them, -1.
        scene->addChild(GxLayerColor::create(gxColor4B{0, 0, 128, 255}), -10);
        GxNode* holder = scene;
        if (pass == 1) {
            GxSpriteBatchNode* batch = GxSpriteBatchNode::create((kFixtures + "sheet.png").c_str());
            scene->addChild(batch);
            holder = batch;
        }
        for (const auto& l : layout) holder->addChild(sprite(l.frame, l.x, l.y), l.z);
        GxDirector::sharedDirector()->runWithScene(scene);
        runFrames(2);
        frames[pass] = lastFrame();
        end();
    }
    ASSERT_EQ(frames[0].rgba.size(), frames[1].rgba.size());
    // Compared as one truth value, so a failure does not print two buffers of 128 * 96 * 4 = 49152
    // bytes.
    EXPECT_TRUE(frames[0].rgba == frames[1].rgba);
    expectSquare(frames[0], 90, 60, kWhite);
    // Red covers x 14 to 46 and green 34 to 66, and both contain y = 35, so (45, 35) lies in both
    // and the higher z decides.
    EXPECT_EQ(at(frames[0], 45, 35), kGreen) << "z 1 over z 0";
    EXPECT_EQ(at(frames[0], 60, 45), kGreen) << "z 1 over z -1";
}

TEST_F(SceneRenderTest, StatisticsLabelsCountFrames) {
    start();
    GxDirector* d = GxDirector::sharedDirector();
    ASSERT_NE(d->getFPSLabel(), nullptr);
    // The label exists before statistics are switched on, with its starting text.
    EXPECT_STREQ(static_cast<GxLabelTTF*>(d->getFPSLabel())->getString(), "00.0");
    d->setDisplayStats(true);
    d->runWithScene(GxScene::create());
    // 20 frames at 1/30 s take about 0.67 s, long enough for the label to be refreshed from the
    // measured rate.
    runFrames(20);
    EXPECT_STREQ(static_cast<GxLabelTTF*>(d->getFPSLabel())->getString(), "30.0");
    EXPECT_NEAR(d->getFrameRate(), 30.0f, 1e-3);
}

TEST_F(SceneRenderTest, TwentyGiftsLeaveNoObjectAndNoGLName) {
    // Taken before the first start, so shared engine objects made by start are not in the baseline
    // and end has to free them too.
    unsigned long objectsBefore = GxObject::liveObjectCount();
    // Covers all rounds with their start and end, so creations and deletions can be balanced at
    // the end.
    plat::gl::ScopedCallRecorder calls;
    for (int i = 0; i < 20; ++i) {
        start();
        GxScene* scene = GxScene::create();
        scene->addChild(GxLayerColor::create(gxColor4B{0, 0, 128, 255}));
        GxSprite* s = sprite("red.png", 20, 20);
        scene->addChild(s);
        s->runAction(GxMoveTo::create(0.2f, GxPoint(60, 60)));
        GxSpriteBatchNode* batch = GxSpriteBatchNode::create((kFixtures + "sheet.png").c_str());
        batch->addChild(sprite("white.png", 80, 40));
        scene->addChild(batch);
        GxDirector::sharedDirector()->runWithScene(scene);
        // 5 frames are about 0.17 s, less than the move's 0.2 s, so the engine is ended while an
        // action is still running and still holds its target.
        runFrames(5);
        end();
        EXPECT_EQ(GxObject::liveObjectCount(), objectsBefore) << "gift " << i;
    }
    // Adds up the first argument, which for the Gen and Delete calls is the number of names.
    // Counting calls would not do, as one call can create or delete several names. Programs are
    // made and deleted one per call, so those calls are counted directly.
    auto sum = [&](const char* name) {
        double n = 0;
        for (const auto& c : calls.calls()) {
            if (std::string(c.name) == name && !c.args.empty()) n += c.args[0];
        }
        return n;
    };
    EXPECT_EQ(sum("GenTextures"), sum("DeleteTextures"));
    EXPECT_EQ(sum("GenBuffers"), sum("DeleteBuffers"));
    EXPECT_EQ(calls.Count("CreateProgram"), calls.Count("DeleteProgram"));
}

}  // namespace

namespace {

// A grid whose blit records what the hooks left for it and reads back the
// texture the node was drawn into.
class RecordingGrid : public GxGridBase {
  public:
    // GL gives no -1 for these names, so a blit that never ran cannot pass the checks.
    GLint boundTexture = -1, framebuffer = -1;
    GLfloat clear[4] = {-1, -1, -1, -1};
    mxMat4 projection;
    std::vector<uint8_t> grabbed;
    void beforeDraw() override {
        GxGridBase::beforeDraw();
        // Read after the base hook, which is what sets the projection for drawing into the
        // texture.
        mxGLGetMatrix(MX_GL_PROJECTION, &projection);
    }
    // The state is queried before anything is bound here, as the bind for reading would change the
    // framebuffer value. That binding is put back afterwards, so the rest of the frame still goes
    // to the view.
    void blit() override {
        plat::gl::GetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        plat::gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        plat::gl::GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        plat::gl::BindFramebuffer(GL_FRAMEBUFFER, getGrabber()->getFrameBuffer());
        grabbed.assign(size_t(kW) * kH * 4, 0);
        plat::gl::ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, grabbed.data());
        plat::gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    }
};

}  // namespace

TEST_F(SceneRenderTest, GridDrawsItsNodeIntoTheTextureAndHandsItToTheBlit) {
    start();
    GxDirector* d = GxDirector::sharedDirector();
    GxScene* scene = GxScene::create();
    scene->addChild(GxLayerColor::create(gxColor4B{0, 0, 128, 255}));
    GxNode* holder = GxNode::create();
    holder->addChild(sprite("green.png", 40, 30));
    scene->addChild(holder);
    auto* texture = new GxTexture2D();
    std::vector<uint8_t> blank(size_t(kW) * kH * 4, 0);
    texture->initWithData(blank.data(), kGxTexture2DPixelFormat_RGBA8888, kW, kH, GxSize(kW, kH));
    auto* grid = new RecordingGrid();
    ASSERT_TRUE(grid->initWithTexture(texture));
    texture->release();
    grid->setActive(true);
    holder->setGrid(grid);
    // The holder keeps the grid and the grid keeps the texture, so both plain pointers stay valid
    // for the checks while the scene lives.
    grid->release();
    // A colour unlike the transparent black used for the texture, so the check on the third
    // component fails if the hooks do not restore it.
    plat::gl::ClearColor(0.25f, 0.5f, 0.75f, 1);
    d->runWithScene(scene);
    runFrames(2);

    // The node went into the texture, not onto the view: the frame shows the
    // layer where the sprite stands, the texture the sprite on transparent black.
    expectSquare(lastFrame(), 40, 30, kBackground);
    // ReadPixels delivers rows from the bottom up, so y is used directly, without the flip done in
    // at.
    auto grabbedAt = [&](int x, int y) {
        const uint8_t* p = &grid->grabbed[(size_t(y) * kW + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(grabbedAt(40, 30), kGreen);
    EXPECT_EQ(grabbedAt(100, 80), 0u);
    // The blit finds the texture on unit 0, the view's framebuffer and the
    // clear colour back; the projection was the window's pixels.
    EXPECT_EQ(grid->boundTexture, static_cast<GLint>(texture->getName()));
    // Drawing must be back on the view's own framebuffer by the time the blit runs.
    EXPECT_EQ(grid->framebuffer, static_cast<GLint>(view_->renderer()->defaultFrameBuffer()));
    EXPECT_FLOAT_EQ(grid->clear[2], 0.75f);
    // An orthographic projection of the window maps x = 0 to -1 and x = 128 to 128 * 2 / 128 - 1 =
    // 1; element 12 holds that shift of -1.
    EXPECT_FLOAT_EQ(grid->projection.mat[0], 2.0f / kW);
    EXPECT_FLOAT_EQ(grid->projection.mat[5], 2.0f / kH);
    EXPECT_FLOAT_EQ(grid->projection.mat[12], -1.0f);
    // The pixel projection was temporary: the director reports its default kind after the frames.
    EXPECT_EQ(d->getProjection(), kGxDirectorProjectionDefault);
}
