#pragma once
// Platform-free view geometry: frame size, design resolution and its policy,
// scale factors, viewport in points, and the five-slot touch table that turns
// platform touches into engine touches.

#include <cstddef>

#include "engine/GxGeometry.h"

namespace gx {

class EGLTouchDelegate;
class GxSet;

enum ResolutionPolicy {
    kResolutionStretch = 0,
    kResolutionNoBorder = 1,
    kResolutionShowWhole = 2,
    kResolutionKeepHeight = 3,
    kResolutionKeepWidth = 4,
    kResolutionUnKnown = 5,
};

class GxEGLViewProtocol {
  public:
    GxEGLViewProtocol();
    virtual ~GxEGLViewProtocol();

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setKeyboardOpen(bool open) = 0;
    virtual const GxSize& getFrameSize() const;
    virtual void setFrameSize(float width, float height);
    virtual GxSize getVisibleSize() const;
    virtual GxPoint getVisibleOrigin() const;
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const GxSize& getDesignResolutionSize() const;
    virtual void setTouchDelegate(EGLTouchDelegate* delegate);
    virtual void applyViewportInPoints(float x, float y, float w, float h);
    virtual void applyScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorOn();
    virtual GxRect getScissorRectInPoints();
    virtual void setViewName(const char* name);
    const char* getViewName() const { return m_szViewName; }
    virtual void onTouchesBegin(int num, int ids[], float xs[], float ys[]);
    virtual void onTouchesMove(int num, int ids[], float xs[], float ys[]);
    virtual void onTouchesEnd(int num, int ids[], float xs[], float ys[]);
    virtual void onTouchesCancel(int num, int ids[], float xs[], float ys[]);

    const GxRect& getViewportRect() const { return m_obViewPortRect; }
    float getScaleX() const { return m_fScaleX; }
    float getScaleY() const { return m_fScaleY; }
    ResolutionPolicy getResolutionPolicy() const { return m_eResolutionPolicy; }
    EGLTouchDelegate* getTouchDelegate() const { return m_pDelegate; }

    // Pixel rectangles the GL side applies; computed here so the arithmetic
    // runs without GL. Each value is truncated towards zero.
    void viewportInPixels(float x, float y, float w, float h, int out[4]) const;

    // Slots in use (bit j = slot j), for tests and diagnostics.
    static unsigned int touchSlotBits();
    // Drops every tracked touch (the table outlives views).
    static void resetTouchTable();

    // A view keeps at most this many bytes of its name.
    static constexpr std::size_t kViewNameBytes = 50;

  protected:
    void collectEndingTouches(GxSet& set, int num, int ids[], float xs[], float ys[]);

    EGLTouchDelegate* m_pDelegate = nullptr;
    GxSize m_obScreenSize;
    GxSize m_obDesignResolutionSize;
    GxRect m_obViewPortRect;
    char m_szViewName[kViewNameBytes + 1];  // the name's bytes and a terminator
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    ResolutionPolicy m_eResolutionPolicy = kResolutionUnKnown;
};

}  // namespace gx
