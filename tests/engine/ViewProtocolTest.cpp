/*
 * Checks the view's geometry and its table of fingers, with no window behind them. Frame size,
 * design size and policy together give the scale and viewport, and raw touches go back through
 * those two into design points. The tests set the frame size before the design size. Touch events
 * end in a Receiver, which notes the callback and the slots it was given.
 */
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxSet.h"
#include "engine/GxTouch.h"
#include "engine/platform/GxEGLViewProtocol.h"

using namespace gx;

namespace {

// The platform calls do nothing here, so what the tests see is the work of the base class alone.
class TestView : public GxEGLViewProtocol {
  public:
    void end() override {}
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setKeyboardOpen(bool) override {}
};

// Records each call and the slots of the touches it got.
class Receiver : public EGLTouchDelegate {
  public:
    std::vector<std::string> calls;
    // An empty set leaves the bare name, "ended", where a touch in slot 2 gives "ended 2".
    void record(const char* name, GxSet* set) {
        std::string s = name;
        for (GxObject* o : *set) s += " " + std::to_string(static_cast<GxTouch*>(o)->getID());
        calls.push_back(s);
    }
    void touchesBegan(GxSet* t, GxEvent*) override { record("began", t); }
    void touchesMoved(GxSet* t, GxEvent*) override { record("moved", t); }
    void touchesEnded(GxSet* t, GxEvent*) override { record("ended", t); }
    void touchesCancelled(GxSet* t, GxEvent*) override { record("cancelled", t); }
};

class ViewProtocolTest : public gxtest::EngineTest {};

// The ratios are 1024 / 480 = 2.1333 across and 768 / 320 = 2.4 down. NoBorder takes the larger:
// 1152 pixels wide, 64 over on each side, or 26.6667 points. ShowWhole takes the smaller and
// leaves bars of (768 - 682.6667) / 2 = 42.6667. KeepHeight needs 1024 / 2.4 = 426.67 points and
// takes 427, hence a viewport 1024.8 wide starting at -0.4. KeepWidth gets 768 / 2.1333 = 360
// points of height.
TEST_F(ViewProtocolTest, ResolutionPolicies) {
    struct Case {
        ResolutionPolicy policy;
        float scaleX, scaleY;
        // The viewport is in frame pixels; the design size, visible size and visible origin below
        // are in design points.
        float vx, vy, vw, vh;
        float designW, designH;
        float visW, visH, originX, originY;
    } cases[] = {
        {kResolutionNoBorder, 2.4f, 2.4f, -64, 0, 1152, 768, 480, 320, 426.6667f, 320, 26.6667f, 0},
        {kResolutionShowWhole, 2.1333f, 2.1333f, 0, 42.6667f, 1024, 682.6667f, 480, 320, 480, 320,
         0, 0},
        {kResolutionKeepHeight, 2.4f, 2.4f, -0.4f, 0, 1024.8f, 768, 427, 320, 427, 320, 0, 0},
        {kResolutionKeepWidth, 2.1333f, 2.1333f, 0, 0, 1024, 768, 480, 360, 480, 360, 0, 0},
        {kResolutionStretch, 2.1333f, 2.4f, 0, 0, 1024, 768, 480, 320, 480, 320, 0, 0},
    };
    for (const Case& c : cases) {
        TestView v;
        v.setFrameSize(1024, 768);
        v.setDesignResolutionSize(480, 320, c.policy);
        SCOPED_TRACE(c.policy);
        EXPECT_NEAR(v.getScaleX(), c.scaleX, 1e-3);
        EXPECT_NEAR(v.getScaleY(), c.scaleY, 1e-3);
        EXPECT_NEAR(v.getViewportRect().origin.x, c.vx, 1e-3);
        EXPECT_NEAR(v.getViewportRect().origin.y, c.vy, 1e-3);
        EXPECT_NEAR(v.getViewportRect().size.width, c.vw, 1e-3);
        EXPECT_NEAR(v.getViewportRect().size.height, c.vh, 1e-3);
        EXPECT_NEAR(v.getDesignResolutionSize().width, c.designW, 1e-3);
        EXPECT_NEAR(v.getDesignResolutionSize().height, c.designH, 1e-3);
        EXPECT_NEAR(v.getVisibleSize().width, c.visW, 1e-3);
        EXPECT_NEAR(v.getVisibleSize().height, c.visH, 1e-3);
        EXPECT_NEAR(v.getVisibleOrigin().x, c.originX, 1e-3);
        EXPECT_NEAR(v.getVisibleOrigin().y, c.originY, 1e-3);
        // Setting the design size also passes it to the director, including a side the policy
        // changed, such as 427 or 360.
        EXPECT_TRUE(GxDirector::sharedDirector()->getWinSize().equals(v.getDesignResolutionSize()));
    }
}

TEST_F(ViewProtocolTest, GiftSetupAndIgnoredDesignSizes) {
    TestView v;
    v.setFrameSize(1536, 2048);
    v.setDesignResolutionSize(1536, 2048, kResolutionNoBorder);
    EXPECT_FLOAT_EQ(v.getScaleX(), 1);
    EXPECT_TRUE(v.getViewportRect().equals(GxRect(0, 0, 1536, 2048)));
    EXPECT_TRUE(v.getVisibleSize().equals(GxSize(1536, 2048)));
    EXPECT_TRUE(v.getVisibleOrigin().equals(GxPointZero));
    // A zero side makes the whole call void: neither the size nor the new policy is taken.
    v.setDesignResolutionSize(0, 320, kResolutionShowWhole);
    EXPECT_EQ(v.getResolutionPolicy(), kResolutionNoBorder);
    EXPECT_TRUE(v.getDesignResolutionSize().equals(GxSize(1536, 2048)));
    int box[4];
    // Scale is 1 and the origin zero, so only the cut to whole pixels shows: 100.9 gives 100, not
    // 101.
    v.viewportInPixels(10.7f, 0, 100.9f, 50, box);
    EXPECT_EQ(box[0], 10);
    EXPECT_EQ(box[2], 100);
}

TEST_F(ViewProtocolTest, ViewNameKeepsAtMostFiftyBytes) {
    TestView v;
    const std::string fifty(50, 'n');
    // 54 bytes go in and the last four are cut off.
    v.setViewName((fifty + "tail").c_str());
    EXPECT_EQ(std::string(v.getViewName()), fifty);
    v.setViewName("gift");
    EXPECT_STREQ(v.getViewName(), "gift");
    // Neither an empty name nor null replaces the one already set.
    v.setViewName("");
    v.setViewName(nullptr);
    EXPECT_STREQ(v.getViewName(), "gift");
}

TEST_F(ViewProtocolTest, TouchSlotTable) {
    TestView v;
    Receiver r;
    v.setTouchDelegate(&r);
    v.setFrameSize(200, 100);
    v.setDesignResolutionSize(100, 50, kResolutionShowWhole);  // scale 2

    int ids[6] = {101, 102, 103, 104, 105, 106};
    float xs[6] = {20, 40, 60, 80, 100, 120};
    float ys[6] = {10, 10, 10, 10, 10, 10};
    v.onTouchesBegin(6, ids, xs, ys);  // the sixth finger gets no slot
    // One callback carries the whole batch. There are five slots, so the bits read 11111, or 0x1f.
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(GxEGLViewProtocol::touchSlotBits(), 0x1fu);

    v.onTouchesBegin(2, ids, xs, ys);  // all already mapped: nothing
    EXPECT_EQ(r.calls.size(), 1u);

    int third[1] = {103};
    float x1[1] = {66}, y1[1] = {12};
    // Finger 103 was third in the batch and so holds slot 2; without its bit, 11111 becomes 11011,
    // or 0x1b.
    v.onTouchesEnd(1, third, x1, y1);  // frees slot 2
    EXPECT_EQ(r.calls.back(), "ended 2");
    EXPECT_EQ(GxEGLViewProtocol::touchSlotBits(), 0x1bu);

    int newcomer[1] = {107};
    // The freed slot is used again, so a slot number names a finger only while that finger is
    // down.
    v.onTouchesBegin(1, newcomer, x1, y1);
    EXPECT_EQ(r.calls.back(), "began 2");

    int unknown[1] = {999};
    v.onTouchesEnd(1, unknown, x1, y1);  // never begun: empty set, still reported
    EXPECT_EQ(r.calls.back(), "ended");
    v.onTouchesMove(1, unknown, x1, y1);  // unknown ids skipped, nothing to report
    // The last entry is still the one from the end above; a reported move would have added
    // "moved".
    EXPECT_EQ(r.calls.back(), "ended");
    // Like an end, a cancel is reported even when no finger in it has a slot.
    v.onTouchesCancel(1, &ids[5], x1, y1);  // the sixth finger: no mapping
    EXPECT_EQ(r.calls.back(), "cancelled");
}

TEST_F(ViewProtocolTest, TouchPointsAreInDesignPoints) {
    // Copies the points out during the callback, for checking after the move.
    struct Grab : Receiver {
        GxPoint where, start;
        void touchesMoved(GxSet* t, GxEvent*) override {
            GxTouch* touch = static_cast<GxTouch*>(t->anyObject());
            where = touch->getLocationInView();
            start = touch->getStartLocationInView();
        }
    } r;
    TestView v;
    v.setTouchDelegate(&r);
    v.setFrameSize(1024, 768);
    v.setDesignResolutionSize(480, 320, kResolutionNoBorder);  // scale 2.4, viewport x -64
    int id[1] = {7};
    // The viewport's offset comes off before the scale: (-40 + 64) / 2.4 = 10 and 48 / 2.4 = 20.
    // The move gives 48 / 2.4 = 20 and 96 / 2.4 = 40, while the start point stays at (10, 20).
    float x[1] = {-64 + 24}, y[1] = {48};
    v.onTouchesBegin(1, id, x, y);
    float x2[1] = {-64 + 48}, y2[1] = {96};
    v.onTouchesMove(1, id, x2, y2);
    EXPECT_NEAR(r.where.x, 20, 1e-4);
    EXPECT_NEAR(r.where.y, 40, 1e-4);
    EXPECT_NEAR(r.start.x, 10, 1e-4);
    EXPECT_NEAR(r.start.y, 20, 1e-4);
    v.onTouchesEnd(1, id, x2, y2);
}

}  // namespace
