#include "engine/GxDirector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/GxActionManager.h"
#include "engine/GxArray.h"
#include "engine/GxAutoreleasePool.h"
#include "engine/GxFileUtils.h"
#include "engine/GxMacros.h"
#include "engine/GxScene.h"
#include "engine/GxScheduler.h"
#include "engine/GxTouchDispatcher.h"
#include "engine/math/GLMatrix.h"
#include "engine/platform/GxApplication.h"
#include "engine/platform/GxEGLViewProtocol.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace gx {

namespace {
GxDisplayLinkDirector* s_SharedDirector = nullptr;
unsigned int g_uNumberOfDraws = 0;
}  // namespace

unsigned int& GxDirector::drawCounter() {
    return g_uNumberOfDraws;
}

GxDirectorGLHooks& GxDirector::glHooks() {
    static GxDirectorGLHooks hooks;
    return hooks;
}

GxDirector* GxDirector::sharedDirector() {
    if (!s_SharedDirector) {
        s_SharedDirector = new GxDisplayLinkDirector();
        s_SharedDirector->init();
    }
    return s_SharedDirector;
}

bool GxDirector::hasSharedDirector() {
    return s_SharedDirector != nullptr;
}

GxDirector::GxDirector() = default;

bool GxDirector::init() {
    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pobScenesStack = new GxArray();
    m_pobScenesStack->init();
    m_dOldAnimationInterval = m_dAnimationInterval = 1.0 / 60;
    m_bDisplayStats = false;
    m_uTotalFrames = m_uFrames = 0;
    m_fAccumDt = m_fFrameRate = m_fSecondsPerFrame = 0.0f;
    m_pLastUpdate = new gx_timeval{0, 0};
    m_bPurgeDirecotorInNextLoop = false;
    m_bNextDeltaTimeZero = false;
    m_obWinSizeInPoints = GxSizeZero;
    m_pobOpenGLView = nullptr;
    m_fContentScaleFactor = 1.0f;
    m_eProjection = kGxDirectorProjectionDefault;

    m_pScheduler = new GxScheduler();
    m_pActionManager = new GxActionManager();
    m_pScheduler->scheduleUpdateForTarget(m_pActionManager, -2147483647 - 1, false);
    m_pTouchDispatcher = new GxTouchDispatcher();
    m_pTouchDispatcher->init();
    if (glHooks().createDispatchers) glHooks().createDispatchers(this);

    GxPoolManager::sharedPoolManager()->push();
    return true;
}

GxDirector::~GxDirector() {
    GX_SAFE_RELEASE(m_pFPSLabel);
    GX_SAFE_RELEASE(m_pSPFLabel);
    GX_SAFE_RELEASE(m_pDrawsLabel);
    GX_SAFE_RELEASE(m_pRunningScene);
    GX_SAFE_RELEASE(m_pobScenesStack);
    GX_SAFE_RELEASE(m_pScheduler);
    GX_SAFE_RELEASE(m_pActionManager);
    GX_SAFE_RELEASE(m_pTouchDispatcher);
    if (glHooks().releaseDispatchers) glHooks().releaseDispatchers(this);

    // Everything still autoreleased goes now.
    GxPoolManager::sharedPoolManager()->pop();
    GxPoolManager::purgePoolManager();

    delete m_pLastUpdate;
    if (s_SharedDirector == this) s_SharedDirector = nullptr;
}

long GxDirector::getClassTypeInfo() {
    static const long id = static_cast<long>(gxTypeNameHash("N2gx10GxDirectorE"));
    return id;
}

void GxDirector::setScheduler(GxScheduler* scheduler) {
    if (m_pScheduler != scheduler) {
        GX_SAFE_RETAIN(scheduler);
        GX_SAFE_RELEASE(m_pScheduler);
        m_pScheduler = scheduler;
    }
}

void GxDirector::setActionManager(GxActionManager* actionManager) {
    if (m_pActionManager != actionManager) {
        GX_SAFE_RETAIN(actionManager);
        GX_SAFE_RELEASE(m_pActionManager);
        m_pActionManager = actionManager;
    }
}

void GxDirector::setTouchDispatcher(GxTouchDispatcher* dispatcher) {
    if (m_pTouchDispatcher != dispatcher) {
        GX_SAFE_RETAIN(dispatcher);
        GX_SAFE_RELEASE(m_pTouchDispatcher);
        m_pTouchDispatcher = dispatcher;
    }
}

// The keypad dispatcher and the accelerometer belong to the input side of the
// engine, which creates and frees them through the hooks.
void GxDirector::setKeypadDispatcher(GxKeypadDispatcher* dispatcher) {
    m_pKeypadDispatcher = dispatcher;
}

void GxDirector::setAccelerometer(GxAccelerometer* accelerometer) {
    m_pAccelerometer = accelerometer;
}

GxSize GxDirector::getWinSizeInPixels() const {
    return GxSize(m_obWinSizeInPoints.width * m_fContentScaleFactor,
                  m_obWinSizeInPoints.height * m_fContentScaleFactor);
}

GxPoint GxDirector::getVisibleOrigin() const {
    return m_pobOpenGLView ? m_pobOpenGLView->getVisibleOrigin() : GxPointZero;
}

void GxDirector::setOpenGLView(GxEGLViewProtocol* view) {
    if (m_pobOpenGLView == view) return;
    // A director made before the first GL view gets its input objects now.
    if (!m_pKeypadDispatcher && glHooks().createDispatchers) glHooks().createDispatchers(this);
    // The view object is process-wide and owned by its platform side; the
    // director only points at it.
    m_pobOpenGLView = view;
    if (view) {
        m_obWinSizeInPoints = view->getDesignResolutionSize();
        createStatsLabel();
        setGLDefaultValues();
        view->setTouchDelegate(m_pTouchDispatcher);
    }
    m_pTouchDispatcher->setDispatchEvents(true);
}

void GxDirector::setWinSize(const GxSize& size) {
    m_obWinSizeInPoints = size;
    createStatsLabel();
    setGLDefaultValues();
}

void GxDirector::setGLDefaultValues() {
    if (glHooks().setGLDefaultValues) glHooks().setGLDefaultValues(this);
    setProjection(m_eProjection);
}

void GxDirector::setProjection(gxDirectorProjection projection) {
    float w = m_obWinSizeInPoints.width;
    float h = m_obWinSizeInPoints.height;
    if (m_pobOpenGLView) m_pobOpenGLView->applyViewportInPoints(0, 0, w, h);
    if (projection == kGxDirectorProjection3D || projection == kGxDirectorProjection2D) {
        float zeye = h / 1.1566f;
        mxMat4 matrixPerspective, matrixLookup;
        mxGLMatrixMode(MX_GL_PROJECTION);
        mxGLLoadIdentity();
        if (mxMat4PerspectiveProjection(&matrixPerspective, 60, w / h, 0.1f, zeye * 2)) {
            mxGLMultMatrix(&matrixPerspective);
        }
        mxGLMatrixMode(MX_GL_MODELVIEW);
        mxGLLoadIdentity();
        mxVec3 eye, center, up;
        mxVec3Fill(&eye, w / 2, h / 2, zeye);
        mxVec3Fill(&center, w / 2, h / 2, 0.0f);
        mxVec3Fill(&up, 0.0f, 1.0f, 0.0f);
        mxMat4LookAt(&matrixLookup, &eye, &center, &up);
        mxGLMultMatrix(&matrixLookup);
    }
    m_eProjection = projection;
}

void GxDirector::createStatsLabel() {
    if (m_pFPSLabel && m_pSPFLabel) {
        GX_SAFE_RELEASE_NULL(m_pFPSLabel);
        GX_SAFE_RELEASE_NULL(m_pSPFLabel);
        GX_SAFE_RELEASE_NULL(m_pDrawsLabel);
        GxFileUtils::sharedFileUtils()->clearPathCache();
    }
    if (!glHooks().makeLabel) return;  // no text drawing without GL
    float fontSize = static_cast<float>(static_cast<int>(
        std::min(m_obWinSizeInPoints.width, m_obWinSizeInPoints.height) / 320.0f * 24));
    m_pFPSLabel = glHooks().makeLabel("00.0", "Arial", fontSize);
    m_pSPFLabel = glHooks().makeLabel("0.000", "Arial", fontSize);
    m_pDrawsLabel = glHooks().makeLabel("000", "Arial", fontSize);
    GX_SAFE_RETAIN(m_pFPSLabel);
    GX_SAFE_RETAIN(m_pSPFLabel);
    GX_SAFE_RETAIN(m_pDrawsLabel);
    GxPoint origin = getVisibleOrigin();
    auto place = [&](GxNode* label, float rows) {
        if (!label) return;
        const GxSize& s = label->getContentSize();
        label->setPosition(GxPoint(s.width / 2, s.height * rows / 2) + origin);
    };
    place(m_pDrawsLabel, 5);
    place(m_pSPFLabel, 3);
    place(m_pFPSLabel, 1);
}

void GxDirector::showStats() {
    ++m_uFrames;
    m_fAccumDt += m_fDeltaTime;
    if (m_bDisplayStats && m_pFPSLabel && m_pSPFLabel && m_pDrawsLabel) {
        if (m_fAccumDt > 0.5f) {
            char text[16];
            std::snprintf(text, sizeof(text), "%.3f", m_fSecondsPerFrame);
            if (glHooks().setLabelText) glHooks().setLabelText(m_pSPFLabel, text);
            m_fFrameRate = m_uFrames / m_fAccumDt;
            m_uFrames = 0;
            m_fAccumDt = 0;
            std::snprintf(text, sizeof(text), "%.1f", m_fFrameRate);
            if (glHooks().setLabelText) glHooks().setLabelText(m_pFPSLabel, text);
            std::snprintf(text, sizeof(text), "%4lu", static_cast<unsigned long>(g_uNumberOfDraws));
            if (glHooks().setLabelText) glHooks().setLabelText(m_pDrawsLabel, text);
        }
        m_pDrawsLabel->visit();
        m_pFPSLabel->visit();
        m_pSPFLabel->visit();
    }
    g_uNumberOfDraws = 0;
}

void GxDirector::runWithScene(GxScene* scene) {
    m_bSendCleanupToScene = false;
    m_pobScenesStack->addObject(scene);
    m_pNextScene = scene;
    startAnimation();
    plat::RunLoop::Main().RequestRefresh();  // the refresh that shows it
}

void GxDirector::end() {
    m_bPurgeDirecotorInNextLoop = true;
    plat::RunLoop::Main().RequestRefresh();
}

void GxDirector::calculateDeltaTime() {
    gx_timeval now;
    GxTime::getTimeOfDay(&now, nullptr);
    if (m_bNextDeltaTimeZero) {
        m_fDeltaTime = 0;
        m_bNextDeltaTimeZero = false;
    } else {
        m_fDeltaTime = static_cast<float>((now.tv_sec - m_pLastUpdate->tv_sec) +
                                          (now.tv_usec - m_pLastUpdate->tv_usec) / 1000000.0f);
        if (m_fDeltaTime < 0) m_fDeltaTime = 0;
    }
    *m_pLastUpdate = now;
}

void GxDirector::drawScene() {
    calculateDeltaTime();
    m_pScheduler->update(m_fDeltaTime);
    if (glHooks().clearBuffers) glHooks().clearBuffers();
    if (m_pNextScene) setNextScene();
    mxGLPushMatrix();
    if (m_pRunningScene) m_pRunningScene->visit();
    if (m_bDisplayStats) showStats();
    mxGLPopMatrix();
    m_uTotalFrames++;
    if (m_pobOpenGLView) m_pobOpenGLView->swapBuffers();
    if (m_bDisplayStats) {
        gx_timeval now;
        GxTime::getTimeOfDay(&now, nullptr);
        m_fSecondsPerFrame = static_cast<float>(GxTime::timersubGx(m_pLastUpdate, &now));
    }
}

void GxDirector::setNextScene() {
    if (m_pRunningScene) {
        m_pRunningScene->onExitTransitionDidStart();
        m_pRunningScene->onExit();
        if (m_bSendCleanupToScene) m_pRunningScene->cleanup();
        m_pRunningScene->release();
    }
    m_pRunningScene = m_pNextScene;
    m_pNextScene->retain();
    m_pNextScene = nullptr;
    m_pRunningScene->onEnter();
    m_pRunningScene->onEnterTransitionDidFinish();
}

void GxDirector::purgeDirector() {
    m_pScheduler->unscheduleAll();
    m_pTouchDispatcher->removeAllDelegates();
    if (m_pRunningScene) {
        m_pRunningScene->onExitTransitionDidStart();
        m_pRunningScene->onExit();
        m_pRunningScene->cleanup();
        m_pRunningScene->release();
    }
    // Every node holds the action manager and the scheduler, and they hold
    // the nodes they act on: a scene queued but never shown (a gift cut off
    // before its first frame), or an action on a node outside the running
    // scene, would keep all of them alive in a cycle once the director went.
    if (m_pNextScene) m_pNextScene->cleanup();
    m_pActionManager->removeAllActions();
    m_pScheduler->unscheduleAll();
    m_pRunningScene = nullptr;
    m_pNextScene = nullptr;
    m_pobScenesStack->removeAllObjects();
    stopAnimation();
    GX_SAFE_RELEASE_NULL(m_pFPSLabel);
    GX_SAFE_RELEASE_NULL(m_pSPFLabel);
    GX_SAFE_RELEASE_NULL(m_pDrawsLabel);

    if (glHooks().purgeCachesBeforeFileUtils) glHooks().purgeCachesBeforeFileUtils();
    GxFileUtils::purgeSharedFileUtils();
    if (glHooks().purgeCachesAfterFileUtils) {
        glHooks().purgeCachesAfterFileUtils();
    } else {
        mxGLFreeAll();  // what invalidating the GL state cache does without GL
    }

    if (m_pobOpenGLView) m_pobOpenGLView->end();
    m_pobOpenGLView = nullptr;
    release();
}

void GxDisplayLinkDirector::startAnimation() {
    GxTime::getTimeOfDay(m_pLastUpdate, nullptr);
    m_bInvalid = false;
    if (GxApplication* app = GxApplication::sharedApplication()) {
        app->setAnimationInterval(m_dAnimationInterval);
    }
}

void GxDisplayLinkDirector::mainLoop() {
    if (m_bPurgeDirecotorInNextLoop) {
        m_bPurgeDirecotorInNextLoop = false;
        purgeDirector();
        plat::RunLoop::Main().NoteWork();
    } else if (!m_bInvalid) {
        // A refresh that ran actions or updates, or changed scenes, may have
        // changed views outside the engine too: it counts as the main loop's
        // work. One that only drew asks its view to be shown when the
        // picture changed (see EAGLView::swapBuffers).
        const unsigned long updates = m_pScheduler->otherUpdates();
        const bool busy = m_pNextScene || (m_pActionManager && m_pActionManager->hasActions());
        if (m_bIdle) {
            // Nothing ran since the last refresh: what started since gets at
            // most one frame's time now, however long the loop rested.
            gx_timeval now;
            GxTime::getTimeOfDay(&now, nullptr);
            if (GxTime::timersubGx(m_pLastUpdate, &now) > m_dAnimationInterval) {
                const long long us =
                    now.tv_sec * 1000000LL + now.tv_usec - std::llround(m_dAnimationInterval * 1e6);
                m_pLastUpdate->tv_sec = static_cast<long>(us / 1000000);
                m_pLastUpdate->tv_usec = static_cast<long>(us % 1000000);
            }
        }
        // With no scene too: the view is cleared and the frame counted (an
        // unchanged empty picture costs no read-back, see swapBuffers).
        drawScene();
        GxPoolManager::sharedPoolManager()->pop();
        const bool worked = busy || m_pScheduler->otherUpdates() != updates;
        // Running actions and updates (and the statistics) want the next
        // frame, one animation interval on; an idle engine wants no refresh
        // until other work comes. A new picture asks for its view to be
        // shown, and for the refresh that shows it, itself.
        m_bIdle = !worked && !m_bDisplayStats;
        plat::RunLoop& loop = plat::RunLoop::Main();
        if (worked) loop.NoteWork();
        loop.NoteIdleRefresh(m_bIdle ? plat::RunLoop::kNever
                                     : plat::GetClock().Now() + m_dAnimationInterval);
    } else {
        plat::RunLoop::Main().NoteIdleRefresh();  // stopped: nothing to draw
    }
}

void GxDisplayLinkDirector::stopAnimation() {
    m_bInvalid = true;
}

void GxDisplayLinkDirector::setAnimationInterval(double interval) {
    m_dAnimationInterval = interval;
    if (!m_bInvalid) {
        stopAnimation();
        startAnimation();
    }
}

}  // namespace gx
