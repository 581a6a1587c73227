#pragma once
// Shared fixture: a virtual clock, and after each case the engine is ended the
// way a gift ends it, and no engine object may be left alive.

#include <gtest/gtest.h>

#include <memory>

#include "engine/GxAutoreleasePool.h"
#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxObject.h"
#include "engine/math/GLMatrix.h"
#include "engine/platform/GxApplication.h"
#include "engine/platform/GxEGLViewProtocol.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace gxtest {

// Ends the shared director (if any) and drops every engine singleton.
inline void shutdownEngine() {
    if (gx::GxDirector::hasSharedDirector()) {
        gx::GxDirector* d = gx::GxDirector::sharedDirector();
        d->end();
        d->mainLoop();
    }
    gx::GxPoolManager::purgePoolManager();
    gx::GxFileUtils::purgeSharedFileUtils();
    gx::GxDirectorCaller::destroy();
    gx::GxEGLViewProtocol::resetTouchTable();
    gx::mxGLFreeAll();
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<plat::VirtualClock>();
        plat::SetClock(clock_);
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        baseline_ = gx::GxObject::liveObjectCount();
    }

    void TearDown() override {
        shutdownEngine();
        plat::RunLoop::Main().Reset();
        plat::SetClock(nullptr);
        EXPECT_EQ(gx::GxObject::liveObjectCount(), baseline_) << "engine objects leaked";
    }

    // One frame of the shared director after `dt` seconds of clock time.
    void frame(double dt) {
        clock_->Advance(dt);
        gx::GxDirector::sharedDirector()->mainLoop();
    }

    std::shared_ptr<plat::VirtualClock> clock_;
    unsigned long baseline_ = 0;
};

}  // namespace gxtest
