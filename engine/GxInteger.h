#pragma once
// An int held as an engine object (dictionary values).

#include "engine/GxObject.h"

namespace gx {

class GxInteger : public GxObject {
  public:
    explicit GxInteger(int v) : m_nValue(v) {}
    static GxInteger* create(int v) {
        GxInteger* p = new GxInteger(v);
        p->autorelease();
        return p;
    }
    int getValue() const { return m_nValue; }

  private:
    int m_nValue;
};

}  // namespace gx
