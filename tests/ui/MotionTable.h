#pragma once
// Tables of motions on the virtual clock: each case asks for a motion, animated
// or at once, and says what it shows at the start, half way and at the end
// and which calls come when; one runner checks them all alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Transitions.h"

namespace motiontable {

// Something shown that moves: read at the start, half way and at the end
// (exactly `to`, unless it has left the screen by then).
struct Probe {
    std::string what;
    std::function<double()> shown;
    double from, to;
    bool checkedAtEnd = true;
    bool beforeTurn = false;  // shows `from` already before the loop's turn ends
};

struct Expected {
    std::vector<Probe> probes;
    Log atStart;  // the calls once the motion began
    Log atEnd;    // all calls once it ended
    Log atOnce;   // all calls when not animated (atEnd when empty)
    std::function<void()> endState;
    bool startsAfterTurn = true;  // waits for the loop's current turn to end
    bool easesInAndOut = false;   // half way at half its time, not only between
    double seconds = 0;
};

// Checks a case whose motion was just asked for. The fixture gives the clock
// (RunFor, RunUntil), the end of the loop's turn (endTurn) and Settled.
template <class Fixture>
void CheckMotion(Fixture& t, const Log& log, const Expected& e, bool animated) {
    if (!animated) {
        EXPECT_EQ(ui::RunningTransitionCount(), 0);
        EXPECT_EQ(log, e.atOnce.empty() ? e.atEnd : e.atOnce) << "every call at once";
        for (auto& p : e.probes) {
            if (p.checkedAtEnd) {
                EXPECT_EQ(p.shown(), p.to) << p.what;
            }
        }
        if (e.endState) e.endState();
        return;
    }
    if (e.startsAfterTurn) {
        EXPECT_EQ(ui::RunningTransitionCount(), 1) << "counted from the request";
        for (auto& line : log)
            EXPECT_EQ(line.find("will"), std::string::npos) << "before the turn ended";
        for (auto& p : e.probes) {
            if (p.beforeTurn) {
                EXPECT_EQ(p.shown(), p.from) << p.what << ", before the turn ended";
            }
        }
        t.endTurn();
    }
    const double start = plat::Now();
    EXPECT_EQ(log, e.atStart) << "at the start";
    for (auto& p : e.probes) EXPECT_DOUBLE_EQ(p.shown(), p.from) << p.what << ", start";
    t.RunFor(e.seconds / 2);
    for (auto& p : e.probes) {
        if (e.easesInAndOut) {
            EXPECT_NEAR(p.shown(), (p.from + p.to) / 2, 1e-3) << p.what << ", half way";
        } else {
            EXPECT_GT(p.shown(), std::min(p.from, p.to)) << p.what << ", half way";
            EXPECT_LT(p.shown(), std::max(p.from, p.to)) << p.what << ", half way";
        }
    }
    EXPECT_EQ(log, e.atStart) << "half way";
    ASSERT_TRUE(t.RunUntil(Fixture::Settled));
    EXPECT_NEAR(plat::Now() - start, e.seconds, 1e-9) << "its length";
    EXPECT_EQ(log, e.atEnd) << "at the end";
    for (auto& p : e.probes) {
        if (p.checkedAtEnd) {
            EXPECT_EQ(p.shown(), p.to) << p.what << ", end";
        }
    }
    if (e.endState) e.endState();
}

}  // namespace motiontable
