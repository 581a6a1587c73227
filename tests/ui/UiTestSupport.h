#pragma once
// A fresh key window on a virtual clock and an empty main run loop per test,
// and a screen that logs the calls it receives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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

// Every screen's calls in `log` come in order: will-appear, did-appear,
// will-disappear, did-disappear, and again (from whichever call the log
// shows first); other lines, a navigation delegate's among them, are skipped.
inline void ExpectPaired(const Log& log) {
    const std::vector<std::string> order = {"willAppear", "didAppear", "willDisappear",
                                            "didDisappear"};
    std::map<std::string, size_t> next;
    for (std::string line : log) {
        if (auto at = line.find('('); at != std::string::npos) line.erase(at);
        const size_t colon = line.find(':');
        const std::string who = line.substr(0, colon), call = line.substr(colon + 1);
        auto it = std::find(order.begin(), order.end(), call);
        if (it == order.end() || who == "willShow" || who == "didShow") continue;
        const size_t at = size_t(it - order.begin());
        auto [seen, first] = next.try_emplace(who, at);
        EXPECT_EQ(call, order[seen->second]) << who << " in " << ::testing::PrintToString(log);
        seen->second = (at + 1) % order.size();
    }
}
