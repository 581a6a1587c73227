#pragma once
// A fresh key window on a virtual clock and an empty main run loop per test,
// and a screen that logs the calls it receives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"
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

// The calls screens and their containers receive, in order ("name:call").
using Log = std::vector<std::string>;

// A screen that logs its appearance calls as "name:willAppear" and so on. Its
// view (400 x 300, white) holds a button that counts its taps.
struct Page : ui::ViewController {
    Log* log;
    std::string name;
    // Whether its view's loading is logged ("name:load"), and whether a
    // will-call that comes without a transition is marked "(now)".
    bool logsLoad = true;
    bool marksAtOnce = false;
    std::shared_ptr<ui::Button> button;
    int taps = 0;

    Page(Log* l, std::string n) : log(l), name(std::move(n)) { setTitle(name); }
    void loadView() override {
        auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
        v->setBackgroundColor(ui::Color::White());
        button = std::make_shared<ui::Button>(ui::Rect(100, 100, 200, 100));
        button->addTarget(
            this, [this](ui::Control*) { ++taps; }, ui::ControlEventTouchUpInside);
        v->addSubview(button);
        setView(v);
    }
    void viewDidLoad() override {
        if (logsLoad) log->push_back(name + ":load");
    }
    void viewWillAppear(bool animated) override {
        log->push_back(name + ":willAppear" + now(animated));
    }
    void viewDidAppear(bool) override { log->push_back(name + ":didAppear"); }
    void viewWillDisappear(bool animated) override {
        log->push_back(name + ":willDisappear" + now(animated));
    }
    void viewDidDisappear(bool) override { log->push_back(name + ":didDisappear"); }

  private:
    std::string now(bool animated) const { return marksAtOnce && !animated ? "(now)" : ""; }
};
