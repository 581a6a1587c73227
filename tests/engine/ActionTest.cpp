/*
 * Drives node actions one manager step at a time and checks positions, progress values and
 * reference counts in between. The fixture supplies nodes that are already running, and Recorder
 * takes the place of a real action to log the t values it is given and to run a hook in the middle
 * of a step. An action's first step is t = 0 whatever its dt, so most tests spend one update on
 * starting an action before time counts.
 */
#include <cfloat>
#include <functional>

#include "EngineTestSupport.h"
#include "engine/GxActionEase.h"
#include "engine/GxActionManager.h"
#include "engine/GxNode.h"

using namespace gx;

namespace {

class ActionTest : public gxtest::EngineTest {
  protected:
    // A running node, as if its scene had entered.
    GxNode* runningNode() {
        // The fixture takes one reference per node, so a test can use the node until TearDown
        // cleans it up and gives the reference back.
        GxNode* n = GxNode::create();
        n->onEnter();
        nodes_.push_back(n);
        n->retain();
        return n;
    }
    void TearDown() override {
        for (GxNode* n : nodes_) {
            n->cleanup();
            n->release();
        }
        EngineTest::TearDown();
    }
    GxActionManager* manager() { return GxDirector::sharedDirector()->getActionManager(); }
    std::vector<GxNode*> nodes_;
};

// Records the t values it receives.
class Recorder : public GxActionInterval {
  public:
    // The caller does not own the result; a test that reads a recorder after its action may have
    // gone takes its own reference.
    static Recorder* make(float d) {
        Recorder* r = new Recorder();
        r->initWithDuration(d);
        r->autorelease();
        return r;
    }
    void update(float t) override {
        // Logged before the hook runs, so the step is on record even if the hook removes the
        // action.
        ts.push_back(t);
        if (hook) hook();
    }
    std::vector<float> ts;
    std::function<void()> hook;
};

TEST_F(ActionTest, MoveToZeroDurationFinishesOnSecondStep) {
    GxNode* n = runningNode();
    n->setPosition(GxPoint(1, 1));
    n->runAction(GxMoveTo::create(0, GxPoint(50, 60)));
    manager()->update(0.016f);
    EXPECT_TRUE(n->getPosition().equals(GxPoint(1, 1))) << "first step is t = 0";
    EXPECT_EQ(n->numberOfRunningActions(), 1u);
    manager()->update(0.016f);
    EXPECT_TRUE(n->getPosition().equals(GxPoint(50, 60)));
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, MoveByStepsAndStacksWithOtherMoves) {
    GxNode* n = runningNode();
    n->setPosition(GxPoint(10, 10));
    GxMoveBy* move = GxMoveBy::create(1.0f, GxPoint(100, 0));
    n->runAction(move);
    // The first 0.5 only starts the move. The second brings t to 0.5 and x to 10 + 50, the third
    // ends at 110. The 10 added to y by hand survives, because the move adds to the current
    // position instead of restoring a path fixed at its start.
    struct Step {
        float dt;
        float x, y;
    } steps[] = {{0.5f, 10, 10}, {0.5f, 60, 10}, {0.5f, 110, 20}};
    for (int i = 0; i < 3; ++i) {
        if (i == 2) n->setPosition(n->getPosition() + GxPoint(0, 10));  // moved from elsewhere
        manager()->update(steps[i].dt);
        EXPECT_FLOAT_EQ(n->getPositionX(), steps[i].x) << i;
        EXPECT_FLOAT_EQ(n->getPositionY(), steps[i].y) << i;
    }
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, IntervalTimingAndClamp) {
    GxNode* n = runningNode();
    Recorder* r = Recorder::make(1.0f);
    // The log and the target are read after the action has ended and the manager has let go of it.
    r->retain();
    n->runAction(r);
    for (float dt : {5.0f, 0.25f, 0.5f, 0.5f}) manager()->update(dt);
    // First step ignores its dt; t is clamped to 1 and the action then ends.
    EXPECT_EQ(r->ts, (std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}));
    EXPECT_EQ(r->getTarget(), nullptr) << "stopped";
    r->release();
}

TEST_F(ActionTest, EaseInRateAndReverse) {
    GxNode* n = runningNode();
    Recorder* inner = Recorder::make(2.0f);
    GxEaseIn* ease = GxEaseIn::create(inner, 2.0f);
    EXPECT_FLOAT_EQ(ease->getDuration(), 2.0f);
    n->runAction(ease);
    manager()->update(0);
    manager()->update(1.0f);
    ASSERT_EQ(inner->ts.size(), 2u);
    // One of two seconds is t = 0.5, and rate 2 eases it to 0.5 squared, 0.25.
    EXPECT_FLOAT_EQ(inner->ts[1], 0.25f);

    GxEaseIn* moveEase = GxEaseIn::create(GxMoveBy::create(1, GxPoint(4, 0)), 2.0f);
    GxEaseIn* rev = static_cast<GxEaseIn*>(moveEase->reverse());
    ASSERT_NE(rev, nullptr);
    // Reversing an ease inverts its rate, 1 / 2, where a copy keeps 2.
    EXPECT_FLOAT_EQ(rev->getRate(), 0.5f);
    // The copy belongs to the caller, hence the release below, and has an inner action of its own.
    GxEaseIn* copy = static_cast<GxEaseIn*>(moveEase->copy());
    EXPECT_FLOAT_EQ(copy->getRate(), 2.0f);
    EXPECT_NE(copy->getInnerAction(), moveEase->getInnerAction());
    EXPECT_FLOAT_EQ(copy->getDuration(), 1.0f);
    copy->release();

    // An inner action with no reverse gives no reversed ease.
    EXPECT_EQ(GxEaseIn::create(Recorder::make(1.0f), 2.0f)->reverse(), nullptr);
    EXPECT_EQ(GxActionEase::create(Recorder::make(1.0f))->reverse(), nullptr);
}

TEST_F(ActionTest, RunActionOnStoppedNodeWaitsForEnter) {
    GxNode* n = GxNode::create();
    n->runAction(GxMoveBy::create(1, GxPoint(10, 0)));
    // Neither update reaches the action, as the node has not entered. Time spent waiting is not
    // caught up: after onEnter one update starts the move and the next 0.5 of 1 second gives x = 5
    // out of 10.
    manager()->update(0);
    manager()->update(0.5f);
    EXPECT_FLOAT_EQ(n->getPositionX(), 0);
    n->onEnter();
    manager()->update(0.5f);  // resumed: first tick
    manager()->update(0.5f);
    EXPECT_FLOAT_EQ(n->getPositionX(), 5);
    n->cleanup();
    n->onExit();
}

TEST_F(ActionTest, PausedAddDoesNotPauseExistingRecord) {
    GxNode* n = runningNode();
    Recorder* a = Recorder::make(10);
    Recorder* b = Recorder::make(10);
    n->runAction(a);
    // The last argument asks for a paused start, but the node already has a running record from a,
    // so b is ticked along with it.
    manager()->addAction(b, n, true);
    manager()->update(0.1f);
    EXPECT_EQ(a->ts.size(), 1u);
    EXPECT_EQ(b->ts.size(), 1u);
}

TEST_F(ActionTest, ActionRemovingAllActionsIsReleasedAfterItsStep) {
    GxNode* n = runningNode();
    Recorder* a = Recorder::make(10);
    Recorder* b = Recorder::make(10);
    n->runAction(a);
    n->runAction(b);
    a->retain();  // observe it
    unsigned int before = a->retainCount();
    unsigned int countInStep = 0;
    // The hook drops every action while a is still inside its own update. The manager's reference
    // must last until that call returns, so the count falls by one only after the step.
    a->hook = [&] {
        n->stopAllActions();
        countInStep = a->retainCount();
    };
    manager()->update(0.1f);
    EXPECT_EQ(countInStep, before) << "kept alive during its own step";
    EXPECT_EQ(a->retainCount(), before - 1);
    EXPECT_TRUE(b->ts.empty()) << "removed before its turn";
    EXPECT_EQ(n->numberOfRunningActions(), 0u);
    a->release();
}

TEST_F(ActionTest, ActionAddedDuringWalkGetsItsFirstTickSameFrame) {
    GxNode* n = runningNode();
    Recorder* a = Recorder::make(10);
    Recorder* late = Recorder::make(10);
    n->runAction(a);
    a->hook = [&] {
        n->runAction(late);
        a->hook = nullptr;
    };
    manager()->update(0.1f);
    EXPECT_EQ(late->ts, (std::vector<float>{0.0f}));
}

TEST_F(ActionTest, CopiesResetTiming) {
    GxMoveTo* m = GxMoveTo::create(2, GxPoint(3, 4));
    m->setTag(5);
    GxNode* n = runningNode();
    n->runAction(m);
    manager()->update(0);
    manager()->update(1);
    GxMoveTo* c = static_cast<GxMoveTo*>(m->copy());
    EXPECT_EQ(c->getTag(), 5);
    EXPECT_FLOAT_EQ(c->getDuration(), 2);
    EXPECT_FLOAT_EQ(c->getElapsed(), 0);
    EXPECT_EQ(c->getTarget(), nullptr);
    c->release();
    // The reverse is built from the delta that m worked out when it started, here (3, 4) from the
    // origin, so m must have run before this call. The result is a relative move and takes another
    // node to x = -3.
    GxMoveBy* rev = static_cast<GxMoveBy*>(m->reverse());
    GxNode* other = runningNode();
    other->runAction(rev);
    manager()->update(0);
    manager()->update(2);
    EXPECT_FLOAT_EQ(other->getPositionX(), -3) << "reverse of the last start's delta";
}

}  // namespace
