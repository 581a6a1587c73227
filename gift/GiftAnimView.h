#pragma once
// The gift animation views: one object per large gift, whose whole life is
// one blocking runAnimSync on the room's gift queue. The worker thread only
// fetches, unpacks and waits; every engine and view call is a synchronous hop
// to the main thread. The engine players bring up a fresh engine application,
// GL view and director over the room's gift area and tear them down after.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "engine/platform/GxApplication.h"
#include "platform/foundation/PendingWork.h"
#include "platform/ui/View.h"
#include "service/GiftInfo.h"

namespace gx {
class GxScene;
}

// What runAnimSync did, for the room's log and the tests.
enum class GiftAnimResult {
    Played,            // the engine ran its time (with or without a scene)
    NoResource,        // the resource could not be fetched
    NoPackageEntry,    // the package has no ".xml" / ".sam" entry
    SceneUnavailable,  // this build has no scene of that kind
    Stopped,           // stopped before the engine started
};

// An integer-condition lock: lockWhenCondition blocks until the condition
// holds, so a signal raised before the wait is not lost. One waiter at a time
// (the gift's worker), whose wait is one for the main loop.
class GiftConditionLock {
  public:
    explicit GiftConditionLock(int condition = 0) : condition_(condition) {}
    void lock();
    void lockWhenCondition(int condition);
    void unlockWithCondition(int condition);
    void unlock();
    int condition() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    plat::MainLoopWait mainWait_;
    bool locked_ = false;
    int condition_;
};

struct GiftAnimViewWait;

class GiftAnimView {
  public:
    // initWithParentView:andGiftMsg:
    GiftAnimView(ui::View* parentView, std::shared_ptr<service::GiftMsgInfo> giftMsg);
    virtual ~GiftAnimView();
    GiftAnimView(const GiftAnimView&) = delete;
    GiftAnimView& operator=(const GiftAnimView&) = delete;

    // Main thread (the GIF scene's end callback).
    void playEnded();
    // Worker thread: until playEnded has run (an earlier one counts).
    void waitUntilPlayEnd();
    void addCountView(ui::View* view);

    virtual GiftAnimResult runAnimSync() { return GiftAnimResult::Played; }
    virtual void onStop() {}
    virtual void onOrientationRotate() {}

    bool isStopped() const { return _bStop; }
    int count() const;

  protected:
    // Worker thread: waits `seconds` of process time, or less when the view
    // is stopped meanwhile. False when it was stopped.
    bool waitSeconds(double seconds);
    void wakeWaiters();

    ui::View* _parentView;                           // not owned
    std::shared_ptr<service::GiftMsgInfo> _giftMsg;  // kept for the whole call
    std::atomic<bool> _bStop{false};
    GiftConditionLock _idCondWaitPlayEnd{0};

  private:
    std::shared_ptr<GiftAnimViewWait> waitState();

    std::mutex waitMutex_;
    std::shared_ptr<GiftAnimViewWait> wait_;
    unsigned waitGeneration_ = 0;
};

// The plain-function end callback handed to the GIF scene.
void giftScenePlayEnded(void* context);

// The gift count in digit images "0.png" to "9.png", right-aligned.
class GiftCountView : public ui::View {
  public:
    static constexpr double kDigitWidth = 20, kDigitHeight = 26, kDigitStep = 22;
    GiftCountView(const ui::Rect& frame, int count);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    int count() const { return _count; }

  private:
    int _count;
};

// The engine application object of the gift player.
class GxApplicationImpl : public gx::GxApplication {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class GiftEngineAnimView : public GiftAnimView {
  public:
    using GiftAnimView::GiftAnimView;
    ~GiftEngineAnimView() override;

    GiftAnimResult runAnimSync() override;
    // Main thread: brings the engine up and runs the scene made from path;
    // the scene (autoreleased) or null.
    gx::GxScene* runScene(const std::string& path);
    virtual gx::GxScene* createScene(const std::string& path) = 0;
    void resizeGLView();
    void onStop() override;
    void onOrientationRotate() override;

    bool engineRunning() const { return app_ != nullptr; }

  protected:
    virtual std::string resourceUrl() const = 0;
    // ".xml" or ".sam" for the players of zipped packages.
    virtual std::string packageEntryExtension() const { return ""; }
    virtual bool sceneAvailable() const { return true; }
    // Main thread, right after the scene started: seconds to show it.
    virtual double showTime(gx::GxScene* scene) = 0;
    // The GIF player waits for the scene's play end instead.
    virtual bool waitsForPlayEnd() const { return false; }
    static float layerDuration(gx::GxScene* scene, bool swf);

  private:
    std::unique_ptr<GxApplicationImpl> app_;
};

class GiftGifEngineAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    static constexpr double kAfterEnd = 0.5;
    gx::GxScene* createScene(const std::string& path) override;

  protected:
    std::string resourceUrl() const override;
    bool sceneAvailable() const override;
    double showTime(gx::GxScene*) override { return kAfterEnd; }
    bool waitsForPlayEnd() const override { return true; }
};

class GiftParticleAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    static constexpr double kShowTime = 4.0;
    gx::GxScene* createScene(const std::string& path) override;

  protected:
    std::string resourceUrl() const override;
    bool sceneAvailable() const override;
    double showTime(gx::GxScene*) override { return kShowTime; }
};

class GiftShapeAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    static constexpr double kShowTime = 6.0;
    gx::GxScene* createScene(const std::string& path) override;

  protected:
    std::string resourceUrl() const override;
    bool sceneAvailable() const override;
    double showTime(gx::GxScene*) override { return kShowTime; }
};

class GiftSequenceAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    static constexpr double kMinShowTime = 3.0;
    gx::GxScene* createScene(const std::string& path) override;

  protected:
    std::string resourceUrl() const override;
    std::string packageEntryExtension() const override { return ".xml"; }
    bool sceneAvailable() const override;
    double showTime(gx::GxScene* scene) override;
};

class GiftSWFAnimView : public GiftEngineAnimView {
  public:
    using GiftEngineAnimView::GiftEngineAnimView;
    gx::GxScene* createScene(const std::string& path) override;
    // Main thread: stops the running SwfAnim scene's sound and animation.
    void stopAnimation();
    void onStop() override;
    void onOrientationRotate() override;

  protected:
    std::string resourceUrl() const override;
    std::string packageEntryExtension() const override { return ".sam"; }
    bool sceneAvailable() const override;
    double showTime(gx::GxScene* scene) override;
};

// The room's choice of player for a gift message.
std::unique_ptr<GiftAnimView> createGiftAnimView(ui::View* parentView,
                                                 std::shared_ptr<service::GiftMsgInfo> giftMsg);
