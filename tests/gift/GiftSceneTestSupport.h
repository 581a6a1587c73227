#pragma once
// Gift scenes on the engine's virtual display link with software GL: the
// engine fixture (virtual clock, leak check) plus a scene host.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "gift/GiftSceneHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLSurface.h"
#include "tests/engine/EngineTestSupport.h"

namespace gifttest {

inline std::string Scenes(const std::string& name) {
    return std::string(SHOWROOM_FIXTURES_DIR) + "/gift/scenes/" + name;
}

class GiftSceneTest : public gxtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    }
    void TearDown() override {
        host_.stop();
        EngineTest::TearDown();
    }
    void start(int w, int h) { ASSERT_TRUE(host_.start(w, h)); }
    // Runs `seconds` of clock time (30 frames a second while the scene
    // moves; an engine with nothing to do rests).
    void runSeconds(double seconds) { plat::RunLoop::Main().RunFor(seconds); }
    // Runs frame by frame (1/30 s) until cond() holds; false after maxFrames.
    bool framesUntil(const std::function<bool()>& cond, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (cond()) return true;
            plat::RunLoop::Main().RunFor(1.0 / 30);
        }
        return cond();
    }
    // Pixel at GL coordinates (origin bottom-left, like the scene's points).
    static uint32_t at(const plat::gl::Frame& f, int x, int y) { return f.At(x, f.height - 1 - y); }
    // A look at a frame whose pixels the test checks, kept only when
    // SHOWROOM_TEST_PICTURES names a folder.
    static void writePng(const plat::gl::Frame& f, const std::string& kind) {
        if (const char* dir = std::getenv("SHOWROOM_TEST_PICTURES")) {
            EXPECT_TRUE(plat::gl::WritePng(f, std::string(dir) + "/gift_" + kind + ".png"));
        }
    }

    gift::GiftSceneHost host_;
};

}  // namespace gifttest
