#pragma once
// Grid hook a node calls around its drawing when it carries an active grid.
// Nothing in this system attaches one; the rendering grids build on this.

#include "engine/GxObject.h"

namespace gx {

class GxNode;

class GxGridBase : public GxObject {
  public:
    bool isActive() const { return m_bActive; }
    virtual void setActive(bool active) { m_bActive = active; }
    virtual void beforeDraw() {}
    virtual void afterDraw(GxNode*) {}

  protected:
    bool m_bActive = false;
};

}  // namespace gx
