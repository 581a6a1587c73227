/*
 * Tests the reference counting of GxObject and the stack of autorelease pools behind it. A small
 * object adds one to a counter in its destructor, so a test hands references to the current pool,
 * pops that pool and reads the counter to learn whether the object died. The pool manager is one
 * shared instance, so tests that check the number of pools purge it first. The counter is a local
 * that has to outlive the object, which writes to it through a raw pointer.
 */
#include "EngineTestSupport.h"
#include "engine/GxArray.h"
#include "engine/GxAutoreleasePool.h"

using namespace gx;

namespace {

class ObjectPoolTest : public gxtest::EngineTest {};

// Counts its own destructions.
class Probe : public GxObject {
  public:
    explicit Probe(int* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

TEST_F(ObjectPoolTest, NewObjectCountsAndIds) {
    GxObject* a = new GxObject();
    GxObject* b = new GxObject();
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(a->autoreleaseCount(), 0u);
    // Ids rise by one per object made, so no other object may be created between the two.
    EXPECT_EQ(b->getID(), a->getID() + 1);
    a->release();
    b->release();
}

TEST_F(ObjectPoolTest, AutoreleaseWithoutPoolCreatesOneAndLivesUntilPop) {
    // Starting with no manager and no pool means the single pool counted below came from the
    // autorelease call.
    GxPoolManager::purgePoolManager();
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->autorelease();
    GxPoolManager* mgr = GxPoolManager::sharedPoolManager();
    ASSERT_NE(mgr->getCurPool(), nullptr);
    EXPECT_EQ(mgr->poolCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    mgr->pop();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mgr->poolCount(), 1u) << "the bottom pool stays";
}

TEST_F(ObjectPoolTest, TwiceAutoreleasedIsHeldTwiceAndReleasedTwice) {
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->retain();  // 2 references, both handed to the pool
    p->autorelease();
    p->autorelease();
    EXPECT_EQ(p->autoreleaseCount(), 2u);
    // One pop gives back both entries, taking the count from 2 to 0, and the destructor runs once.
    GxPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectPoolTest, RetainedDuringFrameSurvivesPop) {
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->autorelease();
    p->retain();  // e.g. added to a node
    // The count is 2 here; the pop takes the pool's share and leaves 1.
    GxPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(p->retainCount(), 1u);
    EXPECT_EQ(p->autoreleaseCount(), 0u);
    p->release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectPoolTest, PopWithTwoPoolsDropsTheUpperOne) {
    GxPoolManager::purgePoolManager();
    GxPoolManager* mgr = GxPoolManager::sharedPoolManager();
    mgr->pop();  // before any push: nothing
    EXPECT_EQ(mgr->poolCount(), 0u);
    mgr->push();
    // Kept so that the last check can tell the old pool from a newly made one.
    GxAutoreleasePool* lower = mgr->getCurPool();
    mgr->push();
    int destroyed = 0;
    (new Probe(&destroyed))->autorelease();
    mgr->pop();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mgr->poolCount(), 1u);
    EXPECT_EQ(mgr->getCurPool(), lower);
}

TEST_F(ObjectPoolTest, OverReleaseRemovesObjectFromPool) {
    int destroyed = 0;
    Probe* p = new Probe(&destroyed);
    p->autorelease();
    GxAutoreleasePool* pool = GxPoolManager::sharedPoolManager()->getCurPool();
    // Compared relative to this value, since the shared pool may already hold other objects.
    unsigned int before = pool->getManagedObjectArray()->count();
    p->release();  // the caller's mistake: the pool's reference goes
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool->getManagedObjectArray()->count(), before - 1);
    GxPoolManager::sharedPoolManager()->pop();  // must not touch the freed object
}

TEST_F(ObjectPoolTest, TypeNameHash) {
    // The class id of the file utilities is a fixed number.
    EXPECT_EQ(gxTypeNameHash("N2gx11GxFileUtilsE"), 1932625984u);
    EXPECT_EQ(static_cast<uint32_t>(GxFileUtils::sharedFileUtils()->getClassTypeInfo()),
              1932625984u);
    EXPECT_EQ(GxDirector::sharedDirector()->getClassTypeInfo(),
              GxDirector::sharedDirector()->getClassTypeInfo());
    // The string is the mangled type name, where 2 and 10 are the lengths of gx and GxDirector.
    EXPECT_EQ(static_cast<uint32_t>(GxDirector::sharedDirector()->getClassTypeInfo()),
              gxTypeNameHash("N2gx10GxDirectorE"));
}

}  // namespace
