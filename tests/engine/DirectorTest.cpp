#include <memory>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxAction.h"
#include "engine/GxActionManager.h"
#include "engine/GxArray.h"
#include "engine/GxScene.h"
#include "engine/GxScheduler.h"
#include "engine/math/GLMatrix.h"
#include "engine/platform/GxApplication.h"
#include "engine/platform/GxDisplayLink.h"

using namespace gx;

namespace {

class DirectorTest : public gxtest::EngineTest {
  protected:
    std::vector<std::string> log;  // outlives the scenes, which end in TearDown
};

class TestApp : public GxApplication {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A scene that logs its lifecycle and the dt of its per-frame update.
class LogScene : public GxScene {
  public:
    static LogScene* make(std::vector<std::string>* log) {
        LogScene* s = new LogScene();
        s->log_ = log;
        s->init();
        s->autorelease();
        return s;
    }
    void onEnter() override {
        log_->push_back("enter");
        GxScene::onEnter();
    }
    void onExit() override {
        log_->push_back("exit");
        GxScene::onExit();
    }
    void cleanup() override {
        log_->push_back("cleanup");
        GxScene::cleanup();
    }
    void update(float dt) override { dts.push_back(dt); }
    void visit() override {
        log_->push_back("visit");
        GxScene::visit();
    }
    std::vector<float> dts;

  private:
    std::vector<std::string>* log_ = nullptr;
};

TEST_F(DirectorTest, SceneEntersAtNextFrameAfterTheTick) {
    GxDirector* d = GxDirector::sharedDirector();
    frame(0.1);  // no scene yet: the frame is drawn empty, and counted
    EXPECT_EQ(d->getTotalFrames(), 1u);
    LogScene* scene = LogScene::make(&log);
    scene->scheduleUpdate();  // paused until it enters
    d->runWithScene(scene);
    EXPECT_FALSE(scene->isRunning());
    EXPECT_EQ(d->getRunningScene(), nullptr);
    frame(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "visit"}));
    EXPECT_TRUE(scene->dts.empty()) << "the tick ran before the scene entered";
    frame(0.25);
    ASSERT_EQ(scene->dts.size(), 1u);
    EXPECT_FLOAT_EQ(scene->dts[0], 0.25f);
    EXPECT_EQ(d->getTotalFrames(), 3u);

    d->setNextDeltaTimeZero(true);
    frame(0.5);
    EXPECT_FLOAT_EQ(scene->dts.back(), 0.0f);
    frame(1000);  // no upper clamp
    EXPECT_FLOAT_EQ(scene->dts.back(), 1000.0f);
}

TEST_F(DirectorTest, ClockGoingBackwardsGivesZeroDelta) {
    struct SettableClock : plat::Clock {
        double t = 500;
        double Now() const override { return t; }
    };
    auto clock = std::make_shared<SettableClock>();
    plat::SetClock(clock);
    GxDirector* d = GxDirector::sharedDirector();
    LogScene* scene = LogScene::make(&log);
    scene->scheduleUpdate();
    d->runWithScene(scene);
    d->mainLoop();
    clock->t = 499;
    d->mainLoop();
    ASSERT_EQ(scene->dts.size(), 1u);
    EXPECT_EQ(scene->dts[0], 0.0f);
    clock->t = 499.5;
    d->mainLoop();
    EXPECT_FLOAT_EQ(scene->dts[1], 0.5f);
}

// Setting the system's time while an action runs: the frame time follows
// the process clock, so the action neither ends at a jump forward nor stalls
// at a jump back.
TEST_F(DirectorTest, TimeOfDayJumpsNeitherEndNorStallActions) {
    static double wall = 1.8e9;
    plat::SetWallTimeSource([] { return wall; });
    GxDirector* d = GxDirector::sharedDirector();
    GxScene* scene = GxScene::create();
    GxNode* node = GxNode::create();
    scene->addChild(node);
    d->runWithScene(scene);
    frame(0.1);
    GxAction* move = node->runAction(GxMoveBy::create(1.0f, GxPoint(100, 0)));
    move->retain();
    // The first frame starts the action; each later one moves it a tenth.
    const double jumps[] = {0, 3600, -7200, 86400, -86400, 1e6, -2e6, 0, 30, -30, 0};
    for (int i = 0; i <= 10; ++i) {
        wall += jumps[i];
        frame(0.1);
        EXPECT_NEAR(node->getPositionX(), 10.0f * i, 0.01f) << "frame " << i;
        EXPECT_EQ(move->isDone(), i == 10) << "frame " << i;
    }
    move->release();
    plat::SetWallTimeSource(nullptr);
}

TEST_F(DirectorTest, StoppedAnimationDrawsAndDrainsNothing) {
    GxDirector* d = GxDirector::sharedDirector();
    d->runWithScene(LogScene::make(&log));
    frame(0.1);
    d->stopAnimation();
    GxObject* o = new GxObject();
    o->autorelease();
    o->retain();
    frame(0.1);
    EXPECT_EQ(d->getTotalFrames(), 1u);
    EXPECT_EQ(o->retainCount(), 2u) << "the pool was not drained";
    d->startAnimation();
    frame(0.1);
    EXPECT_EQ(o->retainCount(), 1u);
    o->release();
}

TEST_F(DirectorTest, EndPurgesInTheNextMainLoop) {
    GxDirector* d = GxDirector::sharedDirector();
    LogScene* scene = LogScene::make(&log);
    d->runWithScene(scene);
    frame(0.1);
    scene->runAction(GxMoveBy::create(10, GxPoint(1, 1)));
    d->end();
    EXPECT_TRUE(GxDirector::hasSharedDirector());
    log.clear();
    d->mainLoop();
    EXPECT_EQ(log, (std::vector<std::string>{"exit", "cleanup"}));
    EXPECT_FALSE(GxDirector::hasSharedDirector());
    GxDirector* fresh = GxDirector::sharedDirector();
    EXPECT_TRUE(fresh->getWinSize().equals(GxSizeZero));
    EXPECT_EQ(fresh->getTotalFrames(), 0u);
}

TEST_F(DirectorTest, ProjectionOfA1024x768Window) {
    GxDirector* d = GxDirector::sharedDirector();
    d->setWinSize(GxSize(1024, 768));
    mxMat4 p;
    mxGLGetMatrix(MX_GL_PROJECTION, &p);
    float zeye = 768 / 1.1566f;
    float nearZ = 0.1f, farZ = zeye * 2;
    EXPECT_NEAR(farZ, 1328.0304f, 1e-3);
    EXPECT_FLOAT_EQ(p.mat[10], -(farZ + nearZ) / (farZ - nearZ));
    EXPECT_FLOAT_EQ(p.mat[14], -2 * nearZ * farZ / (farZ - nearZ));
    // A point of the plane z = 0 lands on the matching viewport point.
    mxMat4 mv, mvp;
    mxGLGetMatrix(MX_GL_MODELVIEW, &mv);
    mxMat4Multiply(&mvp, &p, &mv);
    auto ndc = [&](float x, float y) {
        float cx = mvp.mat[0] * x + mvp.mat[4] * y + mvp.mat[12];
        float cy = mvp.mat[1] * x + mvp.mat[5] * y + mvp.mat[13];
        float cw = mvp.mat[3] * x + mvp.mat[7] * y + mvp.mat[15];
        return GxPoint((cx / cw + 1) * 512, (cy / cw + 1) * 384);
    };
    for (GxPoint q : {GxPoint(0, 0), GxPoint(1024, 768), GxPoint(100, 700)}) {
        GxPoint v = ndc(q.x, q.y);
        EXPECT_NEAR(v.x, q.x, 1.0) << q.x << "," << q.y;
        EXPECT_NEAR(v.y, q.y, 1.0) << q.x << "," << q.y;
    }
}

TEST_F(DirectorTest, ActionManagerRunsFirstAndPurgeUnschedulesIt) {
    GxDirector* d = GxDirector::sharedDirector();
    GxScheduler* s = d->getScheduler();
    EXPECT_TRUE(s->isScheduled(d->getActionManager()));
    s->unscheduleAllWithMinPriority(0);
    EXPECT_TRUE(s->isScheduled(d->getActionManager()));
    s->unscheduleAll();
    EXPECT_FALSE(s->isScheduled(d->getActionManager()));
}

TEST_F(DirectorTest, DisplayLinkFiresEveryNthRefreshInDefaultModeOnly) {
    TestApp app;
    app.run();
    GxDirector* d = GxDirector::sharedDirector();
    d->setAnimationInterval(1.0 / 30);
    LogScene* scene = LogScene::make(&log);
    scene->scheduleUpdate();  // work at every frame: the refreshes never rest
    d->runWithScene(scene);
    GxDisplayLink* link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(GxDirectorCaller::sharedDirectorCaller()->getInterval(), 2);
    link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    // Every other refresh of the clock's numbering: 30 frames in a second, and
    // the refreshes in between rest.
    plat::RunLoop::Main().RunFor(1.0);
    const unsigned frames = d->getTotalFrames();
    EXPECT_NEAR(frames, 30, 1);
    EXPECT_LE(link->refreshCount(), 32u);

    plat::RunLoop::Main().SetCurrentMode(plat::RunLoopMode::Tracking);
    plat::RunLoop::Main().RunFor(0.5);
    plat::RunLoop::Main().SetCurrentMode(plat::RunLoopMode::Default);
    EXPECT_EQ(d->getTotalFrames(), frames) << "no frame while the loop tracks";

    // End from inside the link's own callback: the purge drops the caller.
    d->end();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([] { return !GxDirector::hasSharedDirector(); }, 5));
    GxDirectorCaller::destroy();
    plat::RunLoop::Main().RunFor(0.2);  // nothing left to fire
}

TEST_F(DirectorTest, CallerIntervalFromSeconds) {
    TestApp app;
    struct Case {
        double seconds;
        int interval;
    } cases[] = {{1.0 / 30, 2}, {1.0 / 60, 1}, {0.02, 1}, {0.1, 6}};
    for (const Case& c : cases) {
        app.setAnimationInterval(c.seconds);
        EXPECT_EQ(GxDirectorCaller::sharedDirectorCaller()->getInterval(), c.interval) << c.seconds;
    }
    GxDirectorCaller::destroy();
    EXPECT_FALSE(GxDirectorCaller::hasSharedDirectorCaller());
}

TEST_F(DirectorTest, DisplayLinkSurvivesDestructionInsideItsCallback) {
    int fired = 0;
    std::unique_ptr<GxDisplayLink> link;
    link = std::make_unique<GxDisplayLink>([&] {
        ++fired;
        link.reset();  // invalidate and destroy from inside
    });
    link->setFrameInterval(3);
    link->addToRunLoop(plat::RunLoop::Main());
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !link; }, 5));
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(plat::RunLoop::Main().TimerCount(), 0u);
}

TEST_F(DirectorTest, TwentyGiftCyclesLeaveNothingAlive) {
    unsigned long before = GxObject::liveObjectCount();
    for (int i = 0; i < 20; ++i) {
        TestApp* app = new TestApp();
        app->run();
        GxDirector* d = GxDirector::sharedDirector();
        d->setAnimationInterval(1.0 / 30);
        GxScene* scene = GxScene::create();
        GxNode* child = GxNode::create();
        scene->addChild(child);
        child->runAction(GxMoveTo::create(1, GxPoint(10, 10)));
        d->runWithScene(scene);
        GxDisplayLink* link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return link->fireCount() >= 5; }, 5));
        d->end();
        d->mainLoop();
        GxDirectorCaller::destroy();
        delete app;
        EXPECT_EQ(GxObject::liveObjectCount(), before) << "cycle " << i;
    }
}

// Nodes hold the action manager and it holds the nodes it moves: ending the
// engine must break that, for a scene that never got its first frame and for
// an action on a node that is in no scene.
TEST_F(DirectorTest, EndedBeforeTheFirstFrameOrWithStrayActionsLeavesNothingAlive) {
    const struct {
        const char* name;
        int frames;
        bool stray;
    } cases[] = {{"scene queued, not shown", 0, false},
                 {"action outside the scene", 5, true},
                 {"both", 0, true}};
    const unsigned long before = GxObject::liveObjectCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            TestApp app;
            app.run();
            GxDirector* d = GxDirector::sharedDirector();
            d->setAnimationInterval(1.0 / 30);
            GxScene* scene = GxScene::create();
            GxNode* child = GxNode::create();
            scene->addChild(child);
            child->runAction(GxMoveTo::create(1, GxPoint(10, 10)));
            if (c.stray) GxNode::create()->runAction(GxMoveTo::create(1, GxPoint(5, 5)));
            d->runWithScene(scene);
            for (int i = 0; i < c.frames; ++i) frame(1.0 / 30);
            d->end();
            d->mainLoop();
            GxDirectorCaller::destroy();
            EXPECT_EQ(GxObject::liveObjectCount(), before) << "round " << round;
        }
    }
}

}  // namespace

// A refresh that only draws the same picture is no work for the main loop (a
// window display need not look at its views again); one that runs an action
// or an update is, and a new picture asks its view to be shown.
TEST_F(DirectorTest, AnIdleEngineRestsItsRefreshesUntilWorkComes) {
    TestApp app;
    app.run();
    GxDirector* d = GxDirector::sharedDirector();
    auto* scene = LogScene::make(&log);
    d->runWithScene(scene);
    GxDisplayLink* link = GxDirectorCaller::sharedDirectorCaller()->getDisplayLink();
    ASSERT_NE(link, nullptr);
    plat::RunLoop& loop = plat::RunLoop::Main();
    loop.RunFor(0.5);  // the scene enters and is drawn
    const unsigned long rested = link->refreshCount();
    const unsigned frames = d->getTotalFrames();
    loop.RunFor(2);
    EXPECT_EQ(link->refreshCount(), rested) << "an idle engine's refreshes rest";
    EXPECT_TRUE(loop.FramesResting());

    // An update scheduled after the rest: its first frame is one frame long,
    // not the two seconds the loop rested.
    scene->scheduleUpdate();
    loop.RunFor(0.1);
    ASSERT_GE(scene->dts.size(), 5u);
    EXPECT_LE(scene->dts[0], 1.0f / 60 + 1e-4f);
    for (float dt : scene->dts) EXPECT_LE(dt, 1.0f / 60 + 1e-4f);
    EXPECT_GT(d->getTotalFrames(), frames + 4);
    scene->unscheduleUpdate();

    // An action from a post runs to its end, and the refreshes rest after it.
    GxNode* node = GxNode::create();
    scene->addChild(node);
    loop.RunFor(1);
    const unsigned long before = link->refreshCount();
    loop.Post([node] { node->runAction(GxMoveBy::create(0.5, GxPoint(100, 0))); });
    loop.RunFor(1);
    EXPECT_FLOAT_EQ(node->getPosition().x, 100);
    EXPECT_GE(link->refreshCount(), before + 29);
    EXPECT_LE(link->refreshCount(), before + 34) << "an idle refresh or two after the action";
    const unsigned long after = link->refreshCount();
    loop.RunFor(1);
    EXPECT_EQ(link->refreshCount(), after);
}

TEST_F(DirectorTest, OnlyARefreshThatDidSomethingCountsAsWork) {
    GxDirector* d = GxDirector::sharedDirector();
    d->runWithScene(LogScene::make(&log));
    frame(0.1);  // the scene enters
    plat::RunLoop& loop = plat::RunLoop::Main();
    auto work = loop.WorkCount();
    for (int i = 0; i < 5; ++i) frame(1.0 / 60);
    EXPECT_EQ(loop.WorkCount(), work) << "an idle scene's refreshes";

    GxNode* node = GxNode::create();
    d->getRunningScene()->addChild(node);
    node->runAction(GxMoveBy::create(1, GxPoint(1, 1)));
    work = loop.WorkCount();
    frame(1.0 / 60);
    EXPECT_GT(loop.WorkCount(), work) << "a running action";
    node->stopAllActions();
    frame(1.0 / 60);

    auto* scene = static_cast<LogScene*>(d->getRunningScene());
    d->getScheduler()->scheduleUpdateForTarget(scene, 0, false);
    work = loop.WorkCount();
    frame(1.0 / 60);
    EXPECT_GT(loop.WorkCount(), work) << "a scheduled update";
    EXPECT_FALSE(scene->dts.empty());
    d->getScheduler()->unscheduleUpdateForTarget(scene);
}
