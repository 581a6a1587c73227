/*
 * Checks which receivers hear of a touch, in what order, and what becomes of registrations changed
 * in the middle of a dispatch. Receivers write their callbacks to the fixture's log_, so both the
 * order of calls and a receiver left out can be read from it. Targeted receivers are asked before
 * standard ones, and a claimed touch may be kept from those that follow. The receivers live on a
 * test's stack, so a test that registers them ends with finish().
 */
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxLayer.h"
#include "engine/GxTouch.h"
#include "engine/GxTouchDispatcher.h"

using namespace gx;

namespace {

class TouchDispatchTest : public gxtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        dispatcher_ = new GxTouchDispatcher();
        dispatcher_->init();
        touch_ = new GxTouch();
    }
    void TearDown() override {
        dispatcher_->release();
        touch_->release();
        EngineTest::TearDown();
    }
    // Handlers are autoreleased: drain them while the stack receivers live.
    void finish() {
        // Clearing the lists drops the dispatcher's hold on the handlers, then the pool drops its
        // own. TearDown() would be too late: the receivers are gone once the test body returns.
        dispatcher_->removeAllDelegates();
        GxPoolManager::sharedPoolManager()->pop();
    }
    // The same touch_ goes out in each phase, so a later phase concerns the very touch a receiver
    // claimed or declined at began.
    void send(int phase) {
        GxSet* set = GxSet::create();
        set->addObject(touch_);
        dispatcher_->touches(set, nullptr, static_cast<unsigned int>(phase));
    }
    GxTouchDispatcher* dispatcher_ = nullptr;
    GxTouch* touch_ = nullptr;
    std::vector<std::string> log_;
};

// A receiver that logs and can claim or act inside its callbacks.
class Receiver : public GxObject, public GxTouchDelegate {
  public:
    Receiver(std::vector<std::string>* log, std::string name, bool claim)
        : log_(log), name_(std::move(name)), claim_(claim) {}
    // The return value claims the touch; a targeted receiver that returns false gets no moved or
    // ended for it.
    bool gxTouchBegan(GxTouch*, GxEvent*) override {
        log_->push_back(name_ + " began");
        return claim_;
    }
    void gxTouchMoved(GxTouch*, GxEvent*) override { log_->push_back(name_ + " moved"); }
    void gxTouchEnded(GxTouch*, GxEvent*) override {
        log_->push_back(name_ + " ended");
        if (onEnded) onEnded();
    }
    // The count shows how many touches the targeted receivers left over. Moved and ended sets are
    // not logged, so a standard receiver appears in the log only at began.
    void gxTouchesBegan(GxSet* s, GxEvent*) override {
        log_->push_back(name_ + " set " + std::to_string(s->count()));
    }
    // Runs inside the dispatch, which lets a test change registrations while the dispatcher is
    // still at work.
    std::function<void()> onEnded;

  private:
    std::vector<std::string>* log_;
    std::string name_;
    bool claim_;
};

TEST_F(TouchDispatchTest, SwallowingTargetedReceiverHidesTouchFromLaterOnes) {
    Receiver a(&log_, "A", true), b(&log_, "B", true), s(&log_, "S", false);
    // B is added first, but A has the lower number and is asked first. A claims and swallows, so B
    // is not asked at all.
    dispatcher_->addTargetedDelegate(&b, 1, true);
    dispatcher_->addTargetedDelegate(&a, 0, true);
    dispatcher_->addStandardDelegate(&s, 0);
    send(GXTOUCHBEGAN);
    EXPECT_EQ(log_, (std::vector<std::string>{"A began"})) << "standard set is empty: not called";
    log_.clear();
    send(GXTOUCHMOVED);
    send(GXTOUCHENDED);
    EXPECT_EQ(log_, (std::vector<std::string>{"A moved", "A ended"}));
    finish();
}

TEST_F(TouchDispatchTest, DeclinedTouchGoesOnAndIsNeverFollowedUp) {
    Receiver a(&log_, "A", false), b(&log_, "B", true), s(&log_, "S", false);
    // A swallows only what it claims, so the touch it declines goes on to B. B claims without
    // swallowing, which leaves S a set of one.
    dispatcher_->addTargetedDelegate(&a, 0, true);
    dispatcher_->addTargetedDelegate(&b, 1, false);
    dispatcher_->addStandardDelegate(&s, 0);
    send(GXTOUCHBEGAN);
    send(GXTOUCHMOVED);
    EXPECT_EQ(log_, (std::vector<std::string>{"A began", "B began", "S set 1", "B moved"}));
    finish();
}

TEST_F(TouchDispatchTest, EqualPriorityGoesFirstAndDuplicatesAreIgnored) {
    Receiver x(&log_, "X", false), y(&log_, "Y", false);
    dispatcher_->addStandardDelegate(&y, 0);
    dispatcher_->addStandardDelegate(&x, 0);
    // x is already registered, so this call adds no third handler, whatever its priority.
    dispatcher_->addStandardDelegate(&x, -5);
    // A handler waiting in the pool still holds its delegate, which would upset the retain counts
    // read below.
    GxPoolManager::sharedPoolManager()->pop();
    GxArray* list = dispatcher_->getStandardHandlers();
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(static_cast<GxTouchHandler*>(list->objectAtIndex(0))->getDelegate(), &x);
    EXPECT_EQ(x.retainCount(), 2u) << "the handler keeps its delegate";
    dispatcher_->removeDelegate(&x);
    EXPECT_EQ(x.retainCount(), 1u);
    finish();
}

TEST_F(TouchDispatchTest, ChangesDuringDispatchWaitForItsEnd) {
    Receiver a(&log_, "A", true), later(&log_, "L", true);
    dispatcher_->addTargetedDelegate(&a, 0, false);
    send(GXTOUCHBEGAN);
    // The removal is put off, and adding the receiver again cancels it. The closing
    // removeAllDelegates() outweighs that and the pending add of "L", so both lists end up empty.
    a.onEnded = [&] {
        dispatcher_->removeDelegate(&a);
        EXPECT_EQ(dispatcher_->getTargetedHandlers()->count(), 1u) << "still registered";
        dispatcher_->addTargetedDelegate(&a, 5, true);  // cancels the removal
        dispatcher_->addStandardDelegate(&later, 0);
        dispatcher_->removeAllDelegates();
    };
    send(GXTOUCHENDED);
    EXPECT_EQ(dispatcher_->getTargetedHandlers()->count(), 0u);
    EXPECT_EQ(dispatcher_->getStandardHandlers()->count(), 0u);

    // With no clear at the end, remove and add cancel out: the old handler stays and the new
    // priority 5 is not taken up.
    a.onEnded = [&] {
        dispatcher_->removeDelegate(&a);
        dispatcher_->addTargetedDelegate(&a, 5, true);
    };
    dispatcher_->addTargetedDelegate(&a, 0, false);
    send(GXTOUCHBEGAN);
    send(GXTOUCHENDED);
    ASSERT_EQ(dispatcher_->getTargetedHandlers()->count(), 1u);
    auto* h =
        static_cast<GxTargetedTouchHandler*>(dispatcher_->getTargetedHandlers()->objectAtIndex(0));
    EXPECT_EQ(h->getPriority(), 0) << "the first registration stays";
    finish();
}

TEST_F(TouchDispatchTest, LayerRegistersOnlyWhileRunning) {
    GxLayer* layer = GxLayer::create();
    GxTouchDispatcher* d = GxDirector::sharedDirector()->getTouchDispatcher();
    // A layer that has not entered registers nothing yet; onEnter() does it, and onExit() takes it
    // back.
    layer->setTouchEnabled(true);
    EXPECT_EQ(d->getStandardHandlers()->count(), 0u);
    layer->onEnter();
    EXPECT_EQ(d->getStandardHandlers()->count(), 1u);
    // A mode change while running moves the registration from the standard list to the targeted
    // one.
    layer->setTouchMode(kGxTouchesOneByOne);
    layer->setTouchPriority(-3);
    ASSERT_EQ(d->getTargetedHandlers()->count(), 1u);
    EXPECT_EQ(
        static_cast<GxTouchHandler*>(d->getTargetedHandlers()->objectAtIndex(0))->getPriority(),
        -3);
    EXPECT_EQ(d->getStandardHandlers()->count(), 0u);
    layer->onExit();
    EXPECT_EQ(d->getTargetedHandlers()->count(), 0u);
    GxPoolManager::sharedPoolManager()->pop();
}

}  // namespace
