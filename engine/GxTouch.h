/*
 * Keeps one finger's id with its current, previous and first positions, and declares the
 * four-phase interface that receives sets of such touches. Each new report goes through
 * setTouchInfo, and the getters read the points it stored.
 */
#pragma once
// One tracked finger, in design points (y growing downwards as reported).

#include "engine/GxGeometry.h"
#include "engine/GxObject.h"

namespace gx {

class GxTouch : public GxObject {
  public:
    GxTouch() = default;

    GxPoint getLocationInView() const { return m_point; }
    GxPoint getPreviousLocationInView() const { return m_prevPoint; }
    GxPoint getStartLocationInView() const { return m_startPoint; }
    int getID() const { return m_nId; }

    // The current point moves into the previous one before it is overwritten, and only the first
    // call sets the start. Reports (10,20) then (15,20) leave start and previous at (10,20) and
    // current at (15,20).
    void setTouchInfo(int id, float x, float y) {
        m_nId = id;
        m_prevPoint = m_point;
        m_point = GxPoint(x, y);
        if (!m_startPointCaptured) {
            m_startPoint = m_point;
            m_startPointCaptured = true;
        }
    }

  private:
    int m_nId = 0;
    bool m_startPointCaptured = false;
    GxPoint m_startPoint;
    GxPoint m_point;
    GxPoint m_prevPoint;
};

class GxEvent;
class GxSet;

// Receiver of the engine touch sets a view produces.
class EGLTouchDelegate {
  public:
    virtual ~EGLTouchDelegate() = default;
    virtual void touchesBegan(GxSet* touches, GxEvent* event) = 0;
    virtual void touchesMoved(GxSet* touches, GxEvent* event) = 0;
    virtual void touchesEnded(GxSet* touches, GxEvent* event) = 0;
    virtual void touchesCancelled(GxSet* touches, GxEvent* event) = 0;
};

}  // namespace gx
