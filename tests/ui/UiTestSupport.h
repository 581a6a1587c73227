#pragma once
// A fresh key window on a virtual clock and an empty main run loop per test.

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

class UiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        plat::RunLoop::Main().Reset();
        window.reset();
    }
    void RunFor(double s) { plat::RunLoop::Main().RunFor(s); }
    bool RunUntil(const std::function<bool()>& c, double t = 5) {
        return plat::RunLoop::Main().RunUntil(c, t);
    }

    plat::ScopedVirtualClock clock;
    std::shared_ptr<ui::Window> window;
};
