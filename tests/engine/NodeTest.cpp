/*
 * Exercises the scene graph node: its transforms, draw order, lifecycle, scheduled updates, and
 * the cascade of opacity and colour. Many tests build small trees of logging nodes and compare the
 * recorded names with the expected order, clearing the log between steps. Others compare matrices
 * with values worked out by hand, or capture the model-view matrix while a node draws. Nodes from
 * create() and make() are autoreleased, while those made by plain new are released by the test or
 * autoreleased explicitly.
 */
#include <cmath>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxNode.h"
#include "engine/GxScene.h"
#include "engine/GxScheduler.h"
#include "engine/math/GLMatrix.h"

using namespace gx;

namespace {

class NodeTest : public gxtest::EngineTest {};

// Logs draws and lifecycle calls; exposes the dirty flags.
class LogNode : public GxNode {
  public:
    // The log pointer and name are set before init(), so a lifecycle call made during setup would
    // already be recorded. The node does not own the log: the vector must outlive it, and null
    // turns logging off. The returned node is autoreleased, so a caller that needs it beyond its
    // parent must retain it.
    static LogNode* make(std::vector<std::string>* log, const std::string& name) {
        LogNode* n = new LogNode();
        n->log_ = log;
        n->name_ = name;
        n->init();
        n->autorelease();
        return n;
    }
    void draw() override {
        if (log_) log_->push_back(name_);
    }
    // The lifecycle overrides log first and then call the base, so a node's own entry comes before
    // anything the base call sets off in its children.
    void onEnter() override {
        if (log_) log_->push_back("enter " + name_);
        GxNode::onEnter();
    }
    void onEnterTransitionDidFinish() override {
        if (log_) log_->push_back("finish " + name_);
        GxNode::onEnterTransitionDidFinish();
    }
    void onExit() override {
        if (log_) log_->push_back("exit " + name_);
        GxNode::onExit();
    }
    void cleanup() override {
        if (log_) log_->push_back("cleanup " + name_);
        GxNode::cleanup();
    }
    // These read the node's flags directly, because asking for a transform would refresh it and
    // clear the flag under test.
    bool transformDirty() const { return m_bTransformDirty; }
    bool inverseDirty() const { return m_bInverseDirty; }

  private:
    std::vector<std::string>* log_ = nullptr;
    std::string name_;
};

// The translation gets a looser tolerance than the linear part, since it holds larger values with
// more rounding.
void expectTransform(const GxAffineTransform& t, float a, float b, float c, float d, float tx,
                     float ty) {
    EXPECT_NEAR(t.a, a, 1e-5);
    EXPECT_NEAR(t.b, b, 1e-5);
    EXPECT_NEAR(t.c, c, 1e-5);
    EXPECT_NEAR(t.d, d, 1e-5);
    EXPECT_NEAR(t.tx, tx, 1e-4);
    EXPECT_NEAR(t.ty, ty, 1e-4);
}

TEST_F(NodeTest, TransformsAgainstHandComputedMatrices) {
    GxNode* n = GxNode::create();

    n->setRotation(90);
    n->setPosition(GxPoint(10, 0));
    // A clockwise quarter turn takes (1, 0) to (0, -1); adding the position (10, 0) gives (10,
    // -1).
    GxPoint p = GxPointApplyAffineTransform(GxPoint(1, 0), n->nodeToParentTransform());
    EXPECT_NEAR(p.x, 10, 1e-5);
    EXPECT_NEAR(p.y, -1, 1e-5) << "positive rotation turns clockwise";

    n->setRotation(0);
    n->setContentSize(GxSize(100, 50));
    n->setAnchorPoint(GxPoint(0.5f, 0.5f));
    // The anchor is a fraction of the content size: 0.5 * 100 = 50 and 0.5 * 50 = 25. The position
    // places that point, so the translation is (200 - 50, 100 - 25) = (150, 75).
    EXPECT_TRUE(n->getAnchorPointInPoints().equals(GxPoint(50, 25)));
    n->setPosition(GxPoint(200, 100));
    expectTransform(n->nodeToParentTransform(), 1, 0, 0, 1, 150, 75);

    n->setScaleX(2);
    n->setScaleY(3);
    // The anchor offset is scaled as well, 50 * 2 = 100 and 25 * 3 = 75, which keeps the anchor at
    // the same place in the parent.
    expectTransform(n->nodeToParentTransform(), 2, 0, 0, 3, 200 - 100, 100 - 75);

    n->setScale(1);
    n->ignoreAnchorPointForPosition(true);
    // With the anchor ignored, the position places the node's origin itself, so nothing is
    // subtracted.
    expectTransform(n->nodeToParentTransform(), 1, 0, 0, 1, 200, 100);

    // Skew: skew matrix then the node's, then the anchor translated before it.
    n->ignoreAnchorPointForPosition(false);
    n->setSkewX(45);
    // The factor converts degrees to radians. The tangent is about 1, so the translation comes to
    // (125, 75).
    float tx = std::tan(45 * 0.017453292f);
    // a=1, b=tan(skewY)=0, c=tan(skewX), d=1; translation (200,100) - (50 + c*25, 25)
    expectTransform(n->nodeToParentTransform(), 1, 0, tx, 1, 200 - 50 - tx * 25, 100 - 25);
}

TEST_F(NodeTest, ParentToChildAndBack) {
    GxNode* parent = GxNode::create();
    GxNode* child = GxNode::create();
    parent->addChild(child);
    parent->setPosition(GxPoint(100, 50));
    parent->setScale(2);
    parent->setRotation(90);
    child->setPosition(GxPoint(10, 0));
    // child (0,0) -> parent (10,0) -> rotated 90 clockwise, scaled 2: (0,-20) + (100,50)
    GxPoint w = child->convertToWorldSpace(GxPoint(0, 0));
    EXPECT_NEAR(w.x, 100, 1e-4);
    EXPECT_NEAR(w.y, 30, 1e-4);
    GxPoint back = child->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, 0, 1e-4);
    EXPECT_NEAR(back.y, 0, 1e-4);
    GxAffineTransform inv = child->parentToNodeTransform();
    // The child's origin lies at (10, 0) in its parent, so the inverse must take that point back
    // to zero.
    GxPoint local = GxPointApplyAffineTransform(GxPoint(10, 0), inv);
    EXPECT_NEAR(local.x, 0, 1e-5);
}

TEST_F(NodeTest, SameAnchorKeepsDirtyFlags) {
    LogNode* n = LogNode::make(nullptr, "n");
    n->setContentSize(GxSize(10, 10));
    n->setAnchorPoint(GxPoint(0.5f, 0.5f));
    // Reading both transforms computes them and clears their dirty flags. Setting the same anchor,
    // size or ignore flag again must then leave the cached matrices valid.
    n->nodeToParentTransform();
    n->parentToNodeTransform();
    ASSERT_FALSE(n->transformDirty());
    ASSERT_FALSE(n->inverseDirty());
    n->setAnchorPoint(GxPoint(0.5f, 0.5f));
    n->setContentSize(GxSize(10, 10));
    n->ignoreAnchorPointForPosition(false);
    EXPECT_FALSE(n->transformDirty());
    EXPECT_FALSE(n->inverseDirty());
    n->setPosition(n->getPosition());  // position setters never compare
    EXPECT_TRUE(n->transformDirty());
}

TEST_F(NodeTest, DrawOrderByZThenArrival) {
    std::vector<std::string> log;
    LogNode* parent = LogNode::make(&log, "parent");
    // The second argument is the z order and the third the tag. Children below zero draw before
    // the parent itself, the others after it, and equal z keeps the order of adding.
    parent->addChild(LogNode::make(&log, "z1"), 1, 1);
    parent->addChild(LogNode::make(&log, "z-1a"), -1);
    parent->addChild(LogNode::make(&log, "z0"), 0, 10);
    parent->addChild(LogNode::make(&log, "z-1b"), -1);
    parent->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"z-1a", "z-1b", "parent", "z0", "z1"}));

    // Reordering to a sibling's z places the child after that sibling.
    log.clear();
    GxNode* z1 = parent->getChildByTag(1);
    // This moves the node from z 1 to z 0. It lands behind the sibling already there, so the
    // visible order stays the same.
    parent->reorderChild(z1, 0);
    parent->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"z-1a", "z-1b", "parent", "z0", "z1"}));
    log.clear();
    GxNode* z0 = parent->getChildByTag(10);
    z0->setZOrder(0);  // re-stamped: now after z1
    parent->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"z-1a", "z-1b", "parent", "z1", "z0"}));
}

TEST_F(NodeTest, InvisibleNodeHidesChildren) {
    std::vector<std::string> log;
    LogNode* parent = LogNode::make(&log, "parent");
    parent->addChild(LogNode::make(&log, "child"));
    // Visiting a hidden node stops before its own draw and before its children, although the child
    // is still marked visible.
    parent->setVisible(false);
    parent->visit();
    EXPECT_TRUE(log.empty());
}

TEST_F(NodeTest, ChildrenLifecycle) {
    std::vector<std::string> log;
    LogNode* parent = LogNode::make(&log, "p");
    LogNode* a = LogNode::make(&log, "a");
    parent->addChild(a, 0, 7);
    EXPECT_TRUE(log.empty()) << "parent not running: no enter";
    EXPECT_EQ(a->getParent(), parent);
    EXPECT_EQ(parent->getChildByTag(7), a);

    parent->onEnter();
    // Entering the parent also logs entries, which are dropped so that the next check sees the new
    // child alone.
    log.clear();
    LogNode* b = LogNode::make(&log, "b");
    // Adding to a running parent starts the child at once, including the end of the enter
    // transition.
    parent->addChild(b);
    EXPECT_EQ(log, (std::vector<std::string>{"enter b", "finish b"}));
    EXPECT_TRUE(b->isRunning());

    log.clear();
    GxNode* stranger = GxNode::create();
    // Removing a node that is not a child, or a tag that no child carries, changes nothing and
    // logs nothing.
    parent->removeChild(stranger);
    parent->removeChildByTag(99);
    EXPECT_EQ(parent->getChildrenCount(), 2u);
    EXPECT_TRUE(log.empty());

    // The extra reference keeps the node valid after removal, so its parent and count can still be
    // read. The count is compared with a baseline because the autorelease pool can hold a
    // reference too.
    a->retain();
    unsigned int held = a->retainCount();
    parent->removeChildByTag(7);
    EXPECT_EQ(log, (std::vector<std::string>{"exit a", "cleanup a"}));
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->retainCount(), held - 1) << "the parent's reference is gone";
    a->release();

    log.clear();
    // Passing false still makes the child exit but skips its cleanup, so the log holds no cleanup
    // entry.
    parent->removeAllChildrenWithCleanup(false);
    EXPECT_EQ(log, (std::vector<std::string>{"exit b"}));
    parent->onExit();
}

TEST_F(NodeTest, ScheduledUpdatePausedUntilEnter) {
    struct Ticker : GxNode {
        int ticks = 0;
        void update(float) override { ++ticks; }
    };
    // The node is not autoreleased, which makes the exact reference count below meaningful.
    Ticker* t = new Ticker();
    // Scheduling on a node that is not running registers it as paused. onEnter resumes it and
    // onExit pauses it again without unregistering it.
    t->scheduleUpdate();
    GxScheduler* s = t->getScheduler();
    s->update(0.1f);
    EXPECT_EQ(t->ticks, 0);
    t->onEnter();
    s->update(0.1f);
    EXPECT_EQ(t->ticks, 1);
    t->onExit();
    s->update(0.1f);
    EXPECT_EQ(t->ticks, 1);
    t->cleanup();  // drops the scheduler's reference
    EXPECT_EQ(t->retainCount(), 1u);
    t->release();
}

TEST_F(NodeTest, OpacityAndColourCascade) {
    GxNodeRGBA* parent = GxNodeRGBA::create();
    GxNodeRGBA* child = GxNodeRGBA::create();
    parent->addChild(child);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    // The displayed value is own times parent: 255 * 128 / 255 = 128. The child's own opacity is
    // left alone, so it can be shown again in full.
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(child->getOpacity(), 255);

    // With the cascade off, a new parent opacity no longer reaches the child, which shows its own
    // value.
    parent->setCascadeOpacityEnabled(false);
    child->setOpacity(255);
    parent->setOpacity(64);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);

    parent->setCascadeColorEnabled(true);
    child->setCascadeColorEnabled(true);
    child->setColor(gxColor3B{200, 100, 50});
    parent->setColor(gxColor3B{128, 255, 0});
    EXPECT_EQ(child->getDisplayedColor().r, 100);  // 200 * 128 / 255 = 100.39
    // Green is 100 * 255 / 255 = 100, and a parent channel of 0 blacks out blue whatever the child
    // has.
    EXPECT_EQ(child->getDisplayedColor().g, 100);
    EXPECT_EQ(child->getDisplayedColor().b, 0);
}

TEST_F(NodeTest, VisitAppliesTransformOnModelView) {
    // A node's draw sees parent and own transforms on the model-view stack.
    struct Probe : GxNode {
        // Keeps the matrix as it stood during draw(), since visit() restores the stack afterwards.
        mxMat4 seen;
        void draw() override { mxGLGetMatrix(MX_GL_MODELVIEW, &seen); }
    };
    GxNode* parent = GxNode::create();
    Probe* child = new Probe();
    child->autorelease();
    parent->addChild(child);
    parent->setPosition(GxPoint(5, 6));
    child->setPosition(GxPoint(1, 2));
    child->setVertexZ(3);
    mxGLMatrixMode(MX_GL_MODELVIEW);
    // Starting from the identity leaves the two nodes as the only contribution: 5 + 1 = 6, 6 + 2 =
    // 8, and the child's vertex z of 3.
    mxGLLoadIdentity();
    parent->visit();
    EXPECT_FLOAT_EQ(child->seen.mat[12], 6);
    EXPECT_FLOAT_EQ(child->seen.mat[13], 8);
    EXPECT_FLOAT_EQ(child->seen.mat[14], 3);
    mxMat4 after;
    mxGLGetMatrix(MX_GL_MODELVIEW, &after);
    EXPECT_FLOAT_EQ(after.mat[12], 0) << "visit pops what it pushed";
}

TEST_F(NodeTest, SceneFillsWindow) {
    GxScene* scene = GxScene::create();
    // The anchor is the centre but is ignored for positioning, so the scene's transform stays the
    // identity instead of shifting by half its size.
    EXPECT_TRUE(scene->getAnchorPoint().equals(GxPoint(0.5f, 0.5f)));
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    expectTransform(scene->nodeToParentTransform(), 1, 0, 0, 1, 0, 0);
}

}  // namespace
