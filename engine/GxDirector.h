#pragma once
// The one director: owns the running scene, the scheduler and the action
// manager, and runs one frame per display-link firing. GL work of a frame is
// reached through GxDirectorGLHooks, which the GL side of the engine installs,
// so the frame loop also runs (and is tested) without GL.

#include <functional>

#include "engine/GxGeometry.h"
#include "engine/GxObject.h"
#include "engine/platform/GxTime.h"

namespace gx {

class GxActionManager;
class GxArray;
class GxDirector;
class GxEGLViewProtocol;
class GxKeypadDispatcher;
class GxAccelerometer;
class GxNode;
class GxScene;
class GxScheduler;
class GxTouchDispatcher;

enum gxDirectorProjection {
    kGxDirectorProjection2D,
    kGxDirectorProjection3D,
    kGxDirectorProjectionCustom,
    kGxDirectorProjectionDefault = kGxDirectorProjection3D,
};

// The pieces of a frame and of the director's life that need GL or the
// engine's GL-side caches. Unset hooks are skipped.
struct GxDirectorGLHooks {
    std::function<void()> clearBuffers;                   // colour and depth
    std::function<void(GxDirector*)> setGLDefaultValues;  // blend, depth test, clear colour
    // A new autoreleased text label (the statistics), and a change of its text.
    std::function<GxNode*(const char* text, const char* fontName, float fontSize)> makeLabel;
    std::function<void(GxNode* label, const char* text)> setLabelText;
    std::function<void(GxDirector*)> createDispatchers;  // keypad dispatcher, accelerometer
    std::function<void(GxDirector*)> releaseDispatchers;
    // Caches purged before / after the file utilities when the director ends.
    std::function<void()> purgeCachesBeforeFileUtils;
    std::function<void()> purgeCachesAfterFileUtils;  // ends with the GL state cache
};

class GxDirector : public GxObject, public TypeInfo {
  public:
    static GxDirector* sharedDirector();
    static GxDirectorGLHooks& glHooks();
    // True while a director exists (without creating one).
    static bool hasSharedDirector();

    GxDirector();
    ~GxDirector() override;

    virtual bool init();
    long getClassTypeInfo() override;
    virtual void setAnimationInterval(double interval) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;

    virtual GxScheduler* getScheduler() const { return m_pScheduler; }
    virtual void setScheduler(GxScheduler* scheduler);
    virtual GxActionManager* getActionManager() const { return m_pActionManager; }
    virtual void setActionManager(GxActionManager* actionManager);
    virtual GxTouchDispatcher* getTouchDispatcher() const { return m_pTouchDispatcher; }
    virtual void setTouchDispatcher(GxTouchDispatcher* dispatcher);
    virtual GxKeypadDispatcher* getKeypadDispatcher() const { return m_pKeypadDispatcher; }
    virtual void setKeypadDispatcher(GxKeypadDispatcher* dispatcher);
    virtual GxAccelerometer* getAccelerometer() const { return m_pAccelerometer; }
    virtual void setAccelerometer(GxAccelerometer* accelerometer);
    virtual float getDeltaTime() const { return m_fDeltaTime; }

    GxScene* getRunningScene() const { return m_pRunningScene; }
    GxScene* getNextScene() const { return m_pNextScene; }
    double getAnimationInterval() const { return m_dAnimationInterval; }
    bool isDisplayStats() const { return m_bDisplayStats; }
    void setDisplayStats(bool display) { m_bDisplayStats = display; }
    unsigned int getTotalFrames() const { return m_uTotalFrames; }
    gxDirectorProjection getProjection() const { return m_eProjection; }
    void setProjection(gxDirectorProjection projection);
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { m_bNextDeltaTimeZero = nextDeltaTimeZero; }
    bool isNextDeltaTimeZero() const { return m_bNextDeltaTimeZero; }

    GxEGLViewProtocol* getOpenGLView() const { return m_pobOpenGLView; }
    void setOpenGLView(GxEGLViewProtocol* view);
    // Window size in points; recalculates the projection (the view's design
    // resolution changed).
    void setWinSize(const GxSize& size);
    const GxSize& getWinSize() const { return m_obWinSizeInPoints; }
    GxSize getWinSizeInPixels() const;
    float getContentScaleFactor() const { return m_fContentScaleFactor; }
    GxPoint getVisibleOrigin() const;

    void runWithScene(GxScene* scene);
    void end();
    void drawScene();
    void setGLDefaultValues();
    void createStatsLabel();

    // The engine's per-frame draw-call count (batch drawing adds to it).
    static unsigned int& drawCounter();

    GxNode* getFPSLabel() const { return m_pFPSLabel; }
    GxNode* getSPFLabel() const { return m_pSPFLabel; }
    GxNode* getDrawsLabel() const { return m_pDrawsLabel; }
    float getFrameRate() const { return m_fFrameRate; }

  protected:
    void calculateDeltaTime();
    void setNextScene();
    void showStats();
    void purgeDirector();

    GxScheduler* m_pScheduler = nullptr;
    GxActionManager* m_pActionManager = nullptr;
    GxTouchDispatcher* m_pTouchDispatcher = nullptr;
    GxKeypadDispatcher* m_pKeypadDispatcher = nullptr;
    GxAccelerometer* m_pAccelerometer = nullptr;
    float m_fDeltaTime = 0.0f;
    bool m_bPurgeDirecotorInNextLoop = false;
    GxEGLViewProtocol* m_pobOpenGLView = nullptr;
    double m_dAnimationInterval = 1.0 / 60;
    double m_dOldAnimationInterval = 1.0 / 60;
    bool m_bDisplayStats = false;
    float m_fAccumDt = 0.0f;
    float m_fFrameRate = 0.0f;
    unsigned int m_uFrames = 0;
    float m_fSecondsPerFrame = 0.0f;
    unsigned int m_uTotalFrames = 0;
    GxNode* m_pFPSLabel = nullptr;
    GxNode* m_pSPFLabel = nullptr;
    GxNode* m_pDrawsLabel = nullptr;
    GxScene* m_pRunningScene = nullptr;
    GxScene* m_pNextScene = nullptr;
    bool m_bSendCleanupToScene = false;
    GxArray* m_pobScenesStack = nullptr;
    gx_timeval* m_pLastUpdate = nullptr;
    bool m_bNextDeltaTimeZero = false;
    gxDirectorProjection m_eProjection = kGxDirectorProjection3D;
    GxSize m_obWinSizeInPoints;
    float m_fContentScaleFactor = 1.0f;
};

class GxDisplayLinkDirector : public GxDirector {
  public:
    GxDisplayLinkDirector() = default;

    void setAnimationInterval(double interval) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;

    bool isInvalid() const { return m_bInvalid; }

  protected:
    bool m_bInvalid = false;
    // The last refresh found nothing to do: the main loop may have rested
    // since, and the time it rested is no frame's time.
    bool m_bIdle = false;
};

}  // namespace gx
