/*
 * Plays one large gift on a worker thread while engine and view work hops to the main thread.
 * createGiftAnimView picks a player by catalog id and count. Its runAnimSync fetches the resource,
 * unpacks it if the player names a package entry, has runScene start the engine, waits, and has
 * onStop take it down. The threads meet in a condition lock that carries the play end and in a
 * wait state that carries timer expiries and the stop. The players differ in their resource, scene
 * and showing time.
 */
#include "gift/GiftAnimView.h"

#include <algorithm>
#include <cstdio>

#include "engine/GxDirector.h"
#include "engine/GxScene.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxEGLView.h"
#include "gift/GiftPackage.h"
#include "gift/GiftResourceManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"

// The scenes come from their own files; a build without one of them plays
// nothing for that kind of gift and says so.
#if __has_include("gift/GiftGifScene.h")
#include "gift/GiftGifScene.h"
#define GIFT_HAVE_GIF_SCENE 1
#endif
#if __has_include("gift/GiftParticleScene.h")
#include "gift/GiftParticleScene.h"
#define GIFT_HAVE_PARTICLE_SCENE 1
#endif
#if __has_include("gift/GiftShapeScene.h")
#include "gift/GiftShapeScene.h"
#define GIFT_HAVE_SHAPE_SCENE 1
#endif
#if __has_include("gift/GiftSequenceScene.h")
#include "gift/GiftSequenceScene.h"
#define GIFT_HAVE_SEQUENCE_SCENE 1
#endif
#if __has_include("gift/GiftSWFScene.h")
#include "gift/GiftSWFScene.h"
#define GIFT_HAVE_SWF_SCENE 1
#endif

// ---- condition lock ----

void GiftConditionLock::lock() {
    // The mutex guards the fields only for a moment; ownership is locked_, which stays true after
    // this method returns and mutex_ is free again.
    std::unique_lock<std::mutex> l(mutex_);
    changed_.wait(l, [&] { return !locked_; });
    locked_ = true;
}

void GiftConditionLock::lockWhenCondition(int condition) {
    std::unique_lock<std::mutex> l(mutex_);
    // Between the notify and this thread running, another thread may have taken the lock or
    // changed the condition, so both are tested again after each wake.
    while (locked_ || condition_ != condition) {
        mainWait_.Enter();
        changed_.wait(l);
        mainWait_.Leave();
    }
    locked_ = true;
}

void GiftConditionLock::unlockWithCondition(int condition) {
    {
        std::lock_guard<std::mutex> l(mutex_);
        locked_ = false;
        condition_ = condition;
        mainWait_.Wake();
    }
    // Waiters for different conditions share changed_, so all are woken and each tests its own;
    // waking a single one could pick a waiter that has to go on waiting.
    changed_.notify_all();
}

// Leaves condition_ as it was, so a waiter for another value stays blocked.
void GiftConditionLock::unlock() {
    {
        std::lock_guard<std::mutex> l(mutex_);
        locked_ = false;
    }
    changed_.notify_all();
}

// The answer can be out of date as soon as it is returned, because mutex_ is released with it.
int GiftConditionLock::condition() const {
    std::lock_guard<std::mutex> l(mutex_);
    return condition_;
}

// ---- GiftAnimView ----

namespace {

// Timers may outlive the view that set them: they only touch this.
struct WaitState {
    std::mutex mutex;
    std::condition_variable changed;
    plat::MainLoopWait mainWait;
    // The highest wait number whose timer has gone off; waitSeconds compares its own number with
    // it.
    unsigned fired = 0;
    // Not set back anywhere here: once stopped, the current wait and later ones end at once.
    bool stopped = false;
};

}  // namespace

// The header only declares this name; deriving from WaitState lets the real contents stay local to
// this file.
struct GiftAnimViewWait : WaitState {};

GiftAnimView::GiftAnimView(ui::View* parentView, std::shared_ptr<service::GiftMsgInfo> giftMsg)
    : _parentView(parentView), _giftMsg(std::move(giftMsg)) {}

GiftAnimView::~GiftAnimView() = default;

int GiftAnimView::count() const {
    return _giftMsg ? _giftMsg->count : 0;
}

// Takes the lock whatever the condition is, so a second call, such as onStop after the scene's own
// end, just leaves the condition at 1 again.
void GiftAnimView::playEnded() {
    _idCondWaitPlayEnd.lock();
    _idCondWaitPlayEnd.unlockWithCondition(1);
}

void GiftAnimView::waitUntilPlayEnd() {
    _idCondWaitPlayEnd.lockWhenCondition(1);
    // Back to 0, so one play end releases one wait.
    _idCondWaitPlayEnd.unlockWithCondition(0);
}

// Each call takes the next number and sleeps until fired reaches it. With a first wait numbered 1
// and a second numbered 2, a late timer carrying 1 leaves fired below 2, and the second wait goes
// on.
bool GiftAnimView::waitSeconds(double seconds) {
    // layerDuration gives 0 when there is no layer to ask; that needs no timer.
    if (seconds <= 0) return !_bStop;
    unsigned target;
    {
        std::lock_guard<std::mutex> l(waitMutex_);
        target = ++waitGeneration_;
    }
    auto state = waitState();
    plat::DispatchAfter(seconds, [state, target] {
        {
            std::lock_guard<std::mutex> l(state->mutex);
            // The maximum keeps a late timer with a lower number from moving fired backwards.
            state->fired = std::max(state->fired, target);
            state->mainWait.Wake();
        }
        state->changed.notify_all();
    });
    std::unique_lock<std::mutex> l(state->mutex);
    while (state->fired < target && !state->stopped) {
        state->mainWait.Enter();
        state->changed.wait(l);
        state->mainWait.Leave();
    }
    return !state->stopped;
}

// Whichever thread comes first creates the state, under waitMutex_ so that both get the same one.
// If wakeWaiters is first, stopped is already set when a later waitSeconds picks the state up.
std::shared_ptr<GiftAnimViewWait> GiftAnimView::waitState() {
    std::lock_guard<std::mutex> l(waitMutex_);
    if (!wait_) wait_ = std::make_shared<GiftAnimViewWait>();
    return wait_;
}

void GiftAnimView::wakeWaiters() {
    auto state = waitState();
    {
        std::lock_guard<std::mutex> l(state->mutex);
        state->stopped = true;
        state->mainWait.Wake();
    }
    state->changed.notify_all();
}

void GiftAnimView::addCountView(ui::View* view) {
    int n = count();
    if (n < 2 || !view) return;
    int digits = 0;
    for (int m = n; m > 0; m /= 10) ++digits;
    // A digit step is the digit's width plus a gap of 2, and the last digit has no gap after it:
    // 1314 has 4 digits, so 22 * 4 - 2 = 86. The frame ends 20 short of the parent's width and
    // height.
    double width = GiftCountView::kDigitStep * digits - 2;
    ui::Size parent = _parentView ? _parentView->frame().size : ui::Size{0, 0};
    ui::Rect frame(parent.width - width - 20, parent.height - GiftCountView::kDigitHeight - 20,
                   width, GiftCountView::kDigitHeight);
    view->addSubview(std::make_shared<GiftCountView>(frame, n));
}

void giftScenePlayEnded(void* context) {
    if (context) static_cast<GiftAnimView*>(context)->playEnded();
}

// ---- GiftCountView ----

GiftCountView::GiftCountView(const ui::Rect& frame, int count) : ui::View(frame), _count(count) {
    setBackgroundColor(ui::Color::Clear());
    setOpaque(false);
}

void GiftCountView::drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) {
    int n = _count;
    if (n <= 0) return;
    // Digits come off the low end, so drawing runs from right to left: in a width of 86, 1314 puts
    // 4 at x 66, 1 at 44, 3 at 22 and 1 at 0. A digit without an image leaves its place empty,
    // since x moves on regardless.
    double x = rect.size.width - kDigitWidth;
    for (;;) {
        char name[16];
        std::snprintf(name, sizeof name, "%d.png", n % 10);
        if (auto image = gfx::ImageNamed(name))
            ctx.DrawImage(*image, ui::Rect(x, 0, kDigitWidth, kDigitHeight));
        if (n <= 9) break;
        n /= 10;
        x -= kDigitStep;
    }
}

// ---- GiftEngineAnimView ----

GiftEngineAnimView::~GiftEngineAnimView() {
    // The engine belongs to the main thread; normally runAnimSync took it down.
    if (app_) plat::DispatchSyncMain([this] { GiftEngineAnimView::onStop(); });
}

GiftAnimResult GiftEngineAnimView::runAnimSync() {
    // Tested before the fetch, so a build without the scene does not block on a download it cannot
    // use.
    if (!sceneAvailable()) {
        plat::Log(plat::LogLevel::Warning, "gift", "this kind of gift animation is not available");
        return GiftAnimResult::SceneUnavailable;
    }
    if (_bStop) return GiftAnimResult::Stopped;
    auto fetched = GiftResourceManager::getInstance()->getFilePathSync(resourceUrl());
    if (!fetched) return GiftAnimResult::NoResource;
    std::string path = *fetched;

    std::string extension = packageEntryExtension();
    if (!extension.empty()) {
        std::string folder = gift::giftPackageFolder(path);
        // The result of unpacking is not looked at; what counts is whether an entry with the
        // extension is found. From here on path names that entry, not the package.
        gift::unpackGiftPackage(path, folder);
        path = gift::firstGiftPackageEntry(folder, extension);
        if (path.empty()) return GiftAnimResult::NoPackageEntry;
    }

    bool started = false;
    double seconds = 0;
    // The block writes to locals by reference, which works because the hop returns only after it
    // has run.
    plat::DispatchSyncMain([&] {
        gx::GxScene* scene = runScene(path);
        // The engine tells whether the start worked, not the scene: createScene may give null
        // while the engine and the count view are up, and the gift still runs its time.
        started = app_ != nullptr;
        if (!started) return;
        seconds = showTime(scene);
        // No GIF scene: no play end will come.
        if (!scene && waitsForPlayEnd()) playEnded();
    });
    if (!started) return GiftAnimResult::Stopped;

    // The play end comes first and the seconds count from there, 0.5 for the GIF player. If onStop
    // ended the first wait, the second returns at once because the state is stopped.
    if (waitsForPlayEnd()) waitUntilPlayEnd();
    waitSeconds(seconds);
    // Virtual, so the SWF player also silences its scene. After an earlier stop the engine
    // teardown is not repeated.
    plat::DispatchSyncMain([this] { onStop(); });
    return GiftAnimResult::Played;
}

gx::GxScene* GiftEngineAnimView::runScene(const std::string& path) {
    // Stopped while the resource was fetched: a late start would stay up.
    if (_bStop || app_) return nullptr;
    // Another player's engine still registered: the engine allows only one.
    if (gx::GxApplication::sharedApplication()) {
        plat::Log(plat::LogLevel::Warning, "gift", "engine busy, gift not shown");
        return nullptr;
    }
    app_ = std::make_unique<GxApplicationImpl>();
    app_->run();

    ui::Rect frame = _parentView ? _parentView->frame() : ui::Rect();
    auto view = gx::EAGLView::viewWithFrame(
        gx::GxRect(static_cast<float>(frame.origin.x), static_cast<float>(frame.origin.y),
                   static_cast<float>(frame.size.width), static_cast<float>(frame.size.height)),
        gx::kEAGLColorFormatRGBA8, 0, false, nullptr, false, 0);
    if (!view) {
        plat::Log(plat::LogLevel::Error, "gift", "no GL view for the gift animation");
        // Without this reset runAnimSync would take the engine as started and wait for a gift that
        // has no view.
        app_.reset();
        return nullptr;
    }
    view->setBackgroundColor(ui::Color::Clear());
    view->setOpaque(false);
    if (_parentView) _parentView->addSubview(view);
    // The count is a child of the GL view, so it leaves the screen together with it.
    addCountView(view.get());

    gx::GxDirector* director = gx::GxDirector::sharedDirector();
    director->setOpenGLView(gx::GxEGLView::sharedOpenGLView());
    resizeGLView();
    director->setAnimationInterval(1.0 / 30);

    gx::GxScene* scene = createScene(path);
    if (scene) director->runWithScene(scene);
    return scene;
}

// The parent's size times the scale gives whole pixels, and the design resolution is set to the
// same numbers, so one scene unit is one pixel: 375 x 200 at scale 2 becomes 750 x 400. The GL
// view itself keeps the unscaled frame.
void GiftEngineAnimView::resizeGLView() {
    gx::EAGLView* eagl = gx::EAGLView::sharedEGLView();
    float scale = eagl ? eagl->contentScaleFactor() : 1.0f;
    ui::Rect frame = _parentView ? _parentView->frame() : ui::Rect();
    int w = static_cast<int>(frame.size.width * scale);
    int h = static_cast<int>(frame.size.height * scale);
    gx::GxEGLView* glView = gx::GxEGLView::sharedOpenGLView();
    glView->setFrameSize(static_cast<float>(w), static_cast<float>(h));
    glView->setDesignResolutionSize(static_cast<float>(w), static_cast<float>(h),
                                    gx::kResolutionNoBorder);
    if (eagl) {
        eagl->setFrame(frame);
        eagl->setNeedsLayout();
        eagl->layoutIfNeeded();
    }
}

void GiftEngineAnimView::onStop() {
    if (_bStop) return;
    // Set before the teardown, so a runScene that reaches the main thread later sees it and starts
    // nothing.
    _bStop = true;
    if (app_) {
        gx::GxDirector* director = gx::GxDirector::sharedDirector();
        director->end();
        // One pass at once: purges the director and its caches and removes
        // the GL view from the parent.
        director->mainLoop();
        app_.reset();
    }
    wakeWaiters();
    // Stopped before the GIF ended, or no GIF scene at all: the play end
    // will never come, so release the waiting worker.
    if (waitsForPlayEnd()) playEnded();
}

// Does nothing before the engine is up or after it is gone. app_ is kept, so the teardown still
// goes through onStop.
void GiftEngineAnimView::onOrientationRotate() {
    if (!app_) return;
    gx::GxDirector::sharedDirector()->stopAnimation();
    if (gx::EAGLView* eagl = gx::EAGLView::sharedEGLView()) eagl->setHidden(true);
    resizeGLView();
}

// Asks only the scene's first child, and only for the type that swf selects. No scene, no child,
// another type or a build without that scene all give 0.
float GiftEngineAnimView::layerDuration(gx::GxScene* scene, bool swf) {
    if (!scene || scene->getChildrenCount() == 0) return 0;
    auto* layer = scene->getChildren()->objectAtIndex(0);
    (void)layer;
    if (swf) {
#ifdef GIFT_HAVE_SWF_SCENE
        if (auto* s = dynamic_cast<gift::GiftSWFScene*>(layer)) return s->getDuration();
#endif
    } else {
#ifdef GIFT_HAVE_SEQUENCE_SCENE
        if (auto* s = dynamic_cast<gift::GiftSequenceScene*>(layer)) return s->getDuration();
#endif
    }
    return 0;
}

// ---- the five players ----

namespace {

// A missing message, gift info or field all end as an empty string, so the players need no checks
// of their own.
std::string giftUrl(const std::shared_ptr<service::GiftMsgInfo>& msg,
                    service::Text service::GiftInfo::*field) {
    if (!msg || !msg->giftInfo) return "";
    return ((*msg->giftInfo).*field).value_or("");
}

}  // namespace

std::string GiftGifEngineAnimView::resourceUrl() const {
    return giftUrl(_giftMsg, &service::GiftInfo::iphoneGif);
}

bool GiftGifEngineAnimView::sceneAvailable() const {
#ifdef GIFT_HAVE_GIF_SCENE
    return true;
#else
    return false;
#endif
}

gx::GxScene* GiftGifEngineAnimView::createScene(const std::string& path) {
#ifdef GIFT_HAVE_GIF_SCENE
    // The scene gets this view as a bare pointer for its end callback, so the view has to live as
    // long as the scene can call back.
    return gift::GiftGifScene::createScene(path, count(), giftScenePlayEnded, this);
#else
    (void)path;
    return nullptr;
#endif
}

std::string GiftParticleAnimView::resourceUrl() const {
    // Particle and shape players build their scenes from the same small icon.
    return giftUrl(_giftMsg, &service::GiftInfo::iphoneSmallIcon);
}

bool GiftParticleAnimView::sceneAvailable() const {
#ifdef GIFT_HAVE_PARTICLE_SCENE
    return true;
#else
    return false;
#endif
}

gx::GxScene* GiftParticleAnimView::createScene(const std::string& path) {
#ifdef GIFT_HAVE_PARTICLE_SCENE
    return gift::GiftParticleScene::createScene(path, count());
#else
    (void)path;
    return nullptr;
#endif
}

std::string GiftShapeAnimView::resourceUrl() const {
    return giftUrl(_giftMsg, &service::GiftInfo::iphoneSmallIcon);
}

bool GiftShapeAnimView::sceneAvailable() const {
#ifdef GIFT_HAVE_SHAPE_SCENE
    return true;
#else
    return false;
#endif
}

gx::GxScene* GiftShapeAnimView::createScene(const std::string& path) {
#ifdef GIFT_HAVE_SHAPE_SCENE
    return gift::GiftShapeScene::createScene(path, count(), nullptr);
#else
    (void)path;
    return nullptr;
#endif
}

std::string GiftSequenceAnimView::resourceUrl() const {
    return giftUrl(_giftMsg, &service::GiftInfo::iphoneZip);
}

bool GiftSequenceAnimView::sceneAvailable() const {
#ifdef GIFT_HAVE_SEQUENCE_SCENE
    return true;
#else
    return false;
#endif
}

gx::GxScene* GiftSequenceAnimView::createScene(const std::string& path) {
#ifdef GIFT_HAVE_SEQUENCE_SCENE
    return gift::GiftSequenceScene::createScene(path, count());
#else
    (void)path;
    return nullptr;
#endif
}

double GiftSequenceAnimView::showTime(gx::GxScene* scene) {
    // A layer of 1.8 seconds is shown for 3 and one of 4.5 for 4.5; without a scene the minimum
    // applies too.
    return std::max<double>(layerDuration(scene, false), kMinShowTime);
}

std::string GiftSWFAnimView::resourceUrl() const {
    return giftUrl(_giftMsg, &service::GiftInfo::iphoneZip);
}

bool GiftSWFAnimView::sceneAvailable() const {
#ifdef GIFT_HAVE_SWF_SCENE
    return true;
#else
    return false;
#endif
}

gx::GxScene* GiftSWFAnimView::createScene(const std::string& path) {
#ifdef GIFT_HAVE_SWF_SCENE
    return gift::GiftSWFScene::createScene(path, count());
#else
    (void)path;
    return nullptr;
#endif
}

double GiftSWFAnimView::showTime(gx::GxScene* scene) {
    // There is no minimum here: a duration of 0 makes waitSeconds return at once, and the teardown
    // follows.
    return layerDuration(scene, true);
}

void GiftSWFAnimView::stopAnimation() {
#ifdef GIFT_HAVE_SWF_SCENE
    // After the teardown there is no running scene of this player to ask the director for.
    if (!engineRunning()) return;
    gx::GxScene* scene = gx::GxDirector::sharedDirector()->getRunningScene();
    if (!scene || scene->getChildrenCount() == 0) return;
    if (auto* layer = dynamic_cast<gift::GiftSWFScene*>(scene->getChildren()->objectAtIndex(0)))
        layer->stopAnimation();
#endif
}

void GiftSWFAnimView::onStop() {
    // Has to come before the base call, which drops the engine; afterwards stopAnimation would
    // return at its first check.
    stopAnimation();
    GiftEngineAnimView::onStop();
}

void GiftSWFAnimView::onOrientationRotate() {
    GiftEngineAnimView::onOrientationRotate();
    stopAnimation();
}

// ---- the room's choice ----

std::unique_ptr<GiftAnimView> createGiftAnimView(ui::View* parentView,
                                                 std::shared_ptr<service::GiftMsgInfo> giftMsg) {
    static constexpr int kGiftShapeCounts[] = {50, 99, 100, 300, 520, 999, 1314, 3344};
    int catalog = giftMsg && giftMsg->giftInfo ? giftMsg->giftInfo->catalogId : 0;
    int n = giftMsg ? giftMsg->count : 0;
    // The catalog id wins over the count. Otherwise 49 gives the sequence player, 99 is in the
    // list and gives the shape player, and 98 gives the particle player. A null message counts as
    // 0 and ends at the sequence player.
    if (catalog == 10) return std::make_unique<GiftGifEngineAnimView>(parentView, giftMsg);
    if (catalog == 44) return std::make_unique<GiftSWFAnimView>(parentView, giftMsg);
    if (n < 50) return std::make_unique<GiftSequenceAnimView>(parentView, giftMsg);
    if (std::find(std::begin(kGiftShapeCounts), std::end(kGiftShapeCounts), n) !=
        std::end(kGiftShapeCounts))
        return std::make_unique<GiftShapeAnimView>(parentView, giftMsg);
    return std::make_unique<GiftParticleAnimView>(parentView, giftMsg);
}
