/*
 * Exercises the engine's input and event dispatchers without starting a director: observers, the
 * back key, text input, accelerometer readings and the numbering of script entries. Small
 * delegates record what reaches them, and the cases compare those records with what was
 * dispatched. TearDown purges only the notification center and the autorelease pools, so a case
 * that touches the text or accelerometer dispatcher detaches its delegate itself before that stack
 * object goes out of scope.
 */
#include <gtest/gtest.h>

#include "engine/GxAccelerometer.h"
#include "engine/GxAutoreleasePool.h"
#include "engine/GxIMEDispatcher.h"
#include "engine/GxKeypadDispatcher.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxScriptSupport.h"

using namespace gx;

namespace {

// Nothing is posted in these cases, so the callback stays empty; the object only serves as an
// identity to register.
struct Target : GxObject {
    void onEvent(GxObject*) {}
};

struct KeypadLayer : GxObject, GxKeypadDelegate {
    int backs = 0;
    void keyBackClicked() override { ++backs; }
};

struct Receiver : GxIMEDelegate {
    std::string inserted;
    int deletes = 0;
    int shows = 0;
    void insertText(const char* text, int len) override { inserted.append(text, len); }
    void deleteBackward() override { ++deletes; }
    void keyboardWillShow(GxIMEKeyboardNotificationInfo&) override { ++shows; }
};

struct Tilt : GxAccelerometerDelegate {
    GxAcceleration last;
    int calls = 0;
    void didAccelerate(GxAcceleration* a) override {
        // Copies the reading, so the checks after the call don't depend on how long the
        // dispatcher's object lives.
        last = *a;
        ++calls;
    }
};

class EngineInput : public ::testing::Test {
  protected:
    void TearDown() override {
        GxNotificationCenter::purgeNotificationCenter();
        GxPoolManager::purgePoolManager();
    }
};

}  // namespace

TEST_F(EngineInput, NotificationCenterKeepsOneRegistrationPerTargetAndName) {
    GxNotificationCenter* nc = GxNotificationCenter::sharedNotificationCenter();
    Target a, b;
    GxObject other;
    nc->addObserver(&a, callfuncO_selector(Target::onEvent), "event_come_to_foreground", nullptr);
    nc->addObserver(&a, callfuncO_selector(Target::onEvent), "event_come_to_foreground", &other);
    EXPECT_EQ(nc->observerCount(), 1u) << "same target and name, another object: a duplicate";
    nc->addObserver(&b, callfuncO_selector(Target::onEvent), "event_come_to_foreground", nullptr);
    nc->addObserver(&a, callfuncO_selector(Target::onEvent), "other_event", nullptr);
    // The three are a and b on the foreground event, plus a on other_event: a second name or a
    // second target makes a new registration.
    EXPECT_EQ(nc->observerCount(), 3u);
    nc->removeObserver(&a, "event_come_to_foreground");
    EXPECT_EQ(nc->observerCount(), 2u);
    // Removing a pair that is already gone, or one that was never there, changes nothing.
    nc->removeObserver(&a, "event_come_to_foreground");
    nc->removeObserver(&b, "never_registered");
    EXPECT_EQ(nc->observerCount(), 2u);
    GxNotificationCenter::purgeNotificationCenter();
    EXPECT_EQ(GxNotificationCenter::sharedNotificationCenter()->observerCount(), 0u)
        << "a new, empty center";
}

TEST_F(EngineInput, KeypadDispatcherHoldsItsDelegates) {
    auto* dispatcher = new GxKeypadDispatcher();
    auto* layer = new KeypadLayer();
    dispatcher->addDelegate(layer);
    dispatcher->addDelegate(nullptr);
    EXPECT_EQ(dispatcher->handlerCount(), 1u);
    // One reference comes from new, the other from the handler.
    EXPECT_EQ(layer->retainCount(), 2u) << "the handler keeps the layer alive";
    dispatcher->dispatchKeypadMSG(kTypeBackClicked);
    EXPECT_EQ(layer->backs, 1);
    dispatcher->removeDelegate(layer);
    // Drained before the counts are read, so that a reference still parked in the pool can't hide
    // or delay the drop from 2 back to 1.
    GxPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(dispatcher->handlerCount(), 0u);
    EXPECT_EQ(layer->retainCount(), 1u);
    layer->release();
    dispatcher->release();
}

TEST_F(EngineInput, ImeEventsReachOnlyTheAttachedReceiver) {
    GxIMEDispatcher* ime = GxIMEDispatcher::sharedDispatcher();
    GxIMEKeyboardNotificationInfo info;
    ime->dispatchInsertText("ignored", 7);  // no receiver: dropped
    ime->dispatchKeyboardWillShow(info);
    Receiver r;
    ime->addDelegate(&r);
    ime->dispatchInsertText("abc", 3);
    EXPECT_EQ(r.inserted, "") << "attached but not current";
    // Adding only registers a receiver; attaching makes it the current one, which gets the text.
    EXPECT_TRUE(ime->attachDelegateWithIME(&r));
    ime->dispatchInsertText("abc", 3);
    // A length of zero and a null text are both dropped, so the recorded text stays "abc".
    ime->dispatchInsertText("xyz", 0);
    ime->dispatchInsertText(nullptr, 3);
    ime->dispatchDeleteBackward();
    ime->dispatchKeyboardWillShow(info);
    EXPECT_EQ(r.inserted, "abc");
    EXPECT_EQ(r.deletes, 1);
    EXPECT_EQ(r.shows, 1);
    // Removing the current receiver also clears it as current, so the shared dispatcher keeps no
    // pointer to r.
    ime->removeDelegate(&r);
    EXPECT_EQ(ime->currentDelegate(), nullptr);
}

TEST_F(EngineInput, AccelerometerTurnsReadingsWithTheInterface) {
    AccelerometerDispatcher* acc = AccelerometerDispatcher::sharedAccelerometerDispather();
    acc->accelerometerDidAccelerate(1, 2, 3, 4);  // no delegate: dropped
    Tilt tilt;
    // The GxAccelerometer is a temporary, yet the delegate outlasts it because the shared
    // dispatcher holds it.
    GxAccelerometer().setDelegate(&tilt);
    EXPECT_TRUE(acc->isSensorDelegate());
    struct Case {
        int orientation;
        double x, y;
    };
    // The reading sent is (0.5, 0.25), two different sizes, so a swap shows. Orientation 1 passes
    // it through; 3 gives (-y, x), that is (-0.25, 0.5), and 4 gives (y, -x).
    const Case cases[] = {{1, 0.5, 0.25}, {2, -0.25, -0.5}, {3, -0.25, 0.5}, {4, 0.25, -0.5}};
    for (const Case& c : cases) {
        AccelerometerDispatcher::setStatusBarOrientation(c.orientation);
        acc->accelerometerDidAccelerate(0.5, 0.25, -1, 7);
        EXPECT_DOUBLE_EQ(tilt.last.x, c.x) << c.orientation;
        EXPECT_DOUBLE_EQ(tilt.last.y, c.y) << c.orientation;
        EXPECT_DOUBLE_EQ(tilt.last.z, -1);
        EXPECT_DOUBLE_EQ(tilt.last.timestamp, 7);
    }
    GxAccelerometer().setDelegate(nullptr);
    EXPECT_FALSE(acc->isSensorDelegate());
    // The orientation is static and would carry over into later cases, so it is put back to 1.
    AccelerometerDispatcher::setStatusBarOrientation(1);
    AccelerometerDispatcher::purgeSharedAccelerometerDispather();
}

TEST_F(EngineInput, ScriptEntriesNumberFromOneAndNoEngineIsInstalled) {
    EXPECT_EQ(GxScriptEngineManager::sharedManager()->getScriptEngine(), nullptr);
    // Both kinds of entry draw on one counter, which earlier cases may have advanced; numbers are
    // therefore compared with the first one taken here.
    const int first = GxScriptHandlerEntry::create(5)->getEntryId();
    EXPECT_EQ(GxTouchScriptHandlerEntry::create(6, true, -1, false)->getEntryId(), first + 1);
    EXPECT_EQ(GxScriptHandlerEntry::create(7)->getEntryId(), first + 2);
    EXPECT_GE(first, 1);
}
