/*
 * Checks in which order GxScheduler calls its targets and when it takes and drops its references
 * to them. Each test schedules Target objects that append their names to a log local to that test,
 * calls update once per simulated frame, and compares the log with the expected sequence. Changes
 * in the middle of a frame come from a hook that a target runs inside its own update. The tests
 * keep the reference they got from new, so a target counts 2 while it is scheduled and 1 once the
 * scheduler has let go.
 */
#include <functional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxScheduler.h"

using namespace gx;

namespace {

class SchedulerTest : public gxtest::EngineTest {};

// Records its calls in a shared log; an optional hook runs inside update.
class Target : public GxObject {
  public:
    // The log is only borrowed, so it must outlive the last update of the target.
    Target(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void update(float dt) override {
        log_->push_back(name_);
        lastDt = dt;
        // Runs after the name is logged, so a target that unschedules itself here still shows up
        // in the log for this frame.
        if (hook) hook();
    }
    std::function<void()> hook;
    // Stays -1 until the first update; the tests pass only zero or positive steps.
    float lastDt = -1;

  private:
    std::vector<std::string>* log_;
    std::string name_;
};

TEST_F(SchedulerTest, OrderByPriorityThenScheduling) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    // Priorities 5 and 0 occur twice, with other entries scheduled in between, so the log also
    // shows that equal priorities run in the order they were scheduled.
    const int prios[] = {5, -1, 0, -3, 5, 0};
    const char* names[] = {"5a", "-1", "0a", "-3", "5b", "0b"};
    std::vector<Target*> targets;
    for (int i = 0; i < 6; ++i) {
        targets.push_back(new Target(&log, names[i]));
        s->scheduleUpdateForTarget(targets.back(), prios[i], false);
    }
    // A second schedule with another priority does not move it.
    s->scheduleUpdateForTarget(targets[0], -100, false);
    s->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"-3", "-1", "0a", "0b", "5a", "5b"}));
    EXPECT_FLOAT_EQ(targets[0]->lastDt, 0.25f);
    for (Target* t : targets) {
        // One reference from new and one from the scheduler; the repeated schedule of targets[0]
        // must not have added a third.
        EXPECT_EQ(t->retainCount(), 2u);
        t->release();
    }
    s->release();  // releases every target
}

TEST_F(SchedulerTest, UnscheduleSelfInsideUpdate) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* a = new Target(&log, "a");
    Target* b = new Target(&log, "b");
    s->scheduleUpdateForTarget(a, 0, false);
    s->scheduleUpdateForTarget(b, 0, false);
    // a unschedules b (not yet called this frame) and itself.
    a->hook = [&] {
        // b shares the priority of a and comes after it, so the mark alone has to keep the running
        // walk from calling b.
        s->unscheduleUpdateForTarget(b);
        s->unscheduleUpdateForTarget(a);
        EXPECT_EQ(a->retainCount(), 2u) << "only marked while the walk runs";
    };
    s->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    EXPECT_EQ(a->retainCount(), 1u) << "reference dropped at the end of the frame";
    EXPECT_EQ(b->retainCount(), 1u);
    // A second frame shows that the entries are really gone and were not just skipped once.
    s->update(0.1f);
    EXPECT_EQ(log.size(), 1u);
    a->release();
    b->release();
    s->release();
}

TEST_F(SchedulerTest, UnscheduleAndRescheduleInSameFrameKeepsEntry) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* a = new Target(&log, "a");
    Target* b = new Target(&log, "b");
    s->scheduleUpdateForTarget(a, 0, false);
    s->scheduleUpdateForTarget(b, 3, false);
    // The hook fires in both frames. Had the new priority 9 been taken, a would run after b, which
    // has 3; the order a, b in each frame shows that the entry still has priority 0.
    a->hook = [&] {
        s->unscheduleUpdateForTarget(a);
        s->scheduleUpdateForTarget(a, 9, false);
    };
    s->update(0);
    s->update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"})) << "old priority kept";
    a->release();
    b->release();
    s->release();
}

TEST_F(SchedulerTest, OutsideFrameUnscheduleReleasesAtOnce) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* a = new Target(&log, "a");
    s->scheduleUpdateForTarget(a, 0, false);
    EXPECT_EQ(a->retainCount(), 2u);
    s->unscheduleUpdateForTarget(a);
    EXPECT_EQ(a->retainCount(), 1u);
    s->unscheduleUpdateForTarget(a);  // no entry: ignored
    s->unscheduleUpdateForTarget(nullptr);
    a->release();
    s->release();
}

TEST_F(SchedulerTest, PauseSkipsButKeepsPlace) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* a = new Target(&log, "a");
    Target* b = new Target(&log, "b");
    s->scheduleUpdateForTarget(a, 0, false);
    s->scheduleUpdateForTarget(b, 0, true);  // starts paused
    // The three frames log "a", then "b", then "a" and "b": after its pause a is still ahead of b.
    s->update(0);
    s->resumeTarget(b);
    s->pauseTarget(a);
    s->update(0);
    s->resumeTarget(a);
    s->update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a", "b"}));
    a->release();
    b->release();
    s->release();
}

TEST_F(SchedulerTest, MinPriorityUnscheduling) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* low = new Target(&log, "low");
    Target* zero = new Target(&log, "zero");
    Target* high = new Target(&log, "high");
    // The lowest int, written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    s->scheduleUpdateForTarget(low, -2147483647 - 1, false);
    s->scheduleUpdateForTarget(zero, 0, false);
    s->scheduleUpdateForTarget(high, 2, false);
    // The bound is inclusive: zero at priority 0 goes together with high at 2, and only low stays.
    s->unscheduleAllWithMinPriority(0);
    EXPECT_TRUE(s->isScheduled(low));
    EXPECT_FALSE(s->isScheduled(zero));
    EXPECT_FALSE(s->isScheduled(high));
    s->unscheduleAll();
    EXPECT_FALSE(s->isScheduled(low));
    for (Target* t : {low, zero, high}) {
        EXPECT_EQ(t->retainCount(), 1u);
        t->release();
    }
    s->release();
}

TEST_F(SchedulerTest, EntryAddedDuringWalk) {
    std::vector<std::string> log;
    GxScheduler* s = new GxScheduler();
    Target* a = new Target(&log, "a");
    Target* b = new Target(&log, "b");
    Target* late = new Target(&log, "late");
    Target* neg = new Target(&log, "neg");
    s->scheduleUpdateForTarget(a, 0, false);
    s->scheduleUpdateForTarget(b, 0, false);
    // Added behind the successor already read: called this frame. Added to a
    // list already walked: next frame.
    a->hook = [&] {
        s->scheduleUpdateForTarget(late, 0, false);
        s->scheduleUpdateForTarget(neg, -1, false);
        a->hook = nullptr;
    };
    s->update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
    log.clear();
    s->update(0);
    EXPECT_EQ(log, (std::vector<std::string>{"neg", "a", "b", "late"}));
    // The scheduler goes first here; the tests' own references keep the four targets alive for the
    // loop below.
    s->release();
    for (Target* t : {a, b, late, neg}) t->release();
}

}  // namespace
