/*
 * Follows a layer through the director's keypad and accelerometer services and then shuts the
 * director down. The layer asks for both inputs, receives them between onEnter and onExit, and is
 * left alone afterwards. The second half creates shared caches and checks that ending the director
 * removes them, so the shutdown has to come last.
 */
#include <gtest/gtest.h>

#include "engine/GxAccelerometer.h"
#include "engine/GxKeypadDispatcher.h"
#include "engine/GxLayer.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxTextureCache.h"
#include "engine/platform/GxDirectorGL.h"
#include "tests/engine/TextureTestSupport.h"

using namespace gx;

namespace {

// Counts the events that reach the layer, so the test can tell a delivered event from one that was
// dropped.
struct BackLayer : GxLayer {
    int backs = 0;
    int tilts = 0;
    void keyBackClicked() override { ++backs; }
    void didAccelerate(GxAcceleration*) override { ++tilts; }
};

class InputGlue : public gxtest::TextureTest {};

}  // namespace

TEST_F(InputGlue, DirectorGetsTheInputServicesAndPurgesThisSidesCaches) {
    // The hooks go in before the director is asked for its input services and before the shutdown
    // that relies on them.
    gxInstallDirectorGLHooks();
    GxDirector* director = GxDirector::sharedDirector();
    GxKeypadDispatcher* keypad = director->getKeypadDispatcher();
    ASSERT_NE(keypad, nullptr);
    ASSERT_NE(director->getAccelerometer(), nullptr);

    auto* layer = new BackLayer();
    ASSERT_TRUE(layer->init());
    // Enabling input on a layer that is not running adds no handler yet; onEnter does that, and
    // onExit takes it out again.
    layer->setKeypadEnabled(true);
    layer->setAccelerometerEnabled(true);
    EXPECT_EQ(keypad->handlerCount(), 0u) << "registered only while running";
    layer->onEnter();
    EXPECT_EQ(keypad->handlerCount(), 1u);
    keypad->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(layer->backs, 1);
    AccelerometerDispatcher::sharedAccelerometerDispather()->accelerometerDidAccelerate(0, 0, 1, 0);
    EXPECT_EQ(layer->tilts, 1);
    layer->onExit();
    EXPECT_EQ(keypad->handlerCount(), 0u);
    AccelerometerDispatcher::sharedAccelerometerDispather()->accelerometerDidAccelerate(0, 0, 1, 0);
    EXPECT_EQ(layer->tilts, 1) << "the layer left the accelerometer";
    // The layer came from new, so the test gives back its own reference.
    layer->release();

    // Loading an image brings the shared texture cache into being, so its absence after the
    // shutdown means something.
    ASSERT_NE(GxTextureCache::sharedTextureCache()->addImage(
                  gxtest::WriteFourBlocksPng(gxtest::TempDir("glue")).c_str()),
              nullptr);
    GxNotificationCenter::sharedNotificationCenter();
    director->end();
    // The shared objects are checked after end() and one further pass of the main loop, not
    // straight after end().
    director->mainLoop();
    EXPECT_FALSE(GxDirector::hasSharedDirector());
    EXPECT_FALSE(GxTextureCache::hasSharedTextureCache());
    EXPECT_FALSE(GxNotificationCenter::hasSharedNotificationCenter());
    EXPECT_FALSE(GxShaderCache::hasSharedShaderCache());
}
