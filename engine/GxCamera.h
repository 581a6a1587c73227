/*
 * Declares the camera state: three vectors, a cached matrix and the flag that says whether the
 * matrix still matches them.
 */
#pragma once
// A node's optional look-at camera, applied on the model-view stack.

#include "engine/GxObject.h"
#include "engine/math/mat4.h"

namespace gx {

class GxCamera : public GxObject {
  public:
    GxCamera();

    void restore();
    void locate();
    void setEyeXYZ(float x, float y, float z);
    void setCenterXYZ(float x, float y, float z);
    void setUpXYZ(float x, float y, float z);
    void getEyeXYZ(float* x, float* y, float* z) const;
    void getCenterXYZ(float* x, float* y, float* z) const;
    void getUpXYZ(float* x, float* y, float* z) const;
    bool isDirty() const { return m_bDirty; }
    // Passing true makes the next locate() rebuild the matrix even if no vector was set.
    void setDirty(bool dirty) { m_bDirty = dirty; }
    // While isDirty() is true this is still the matrix from before the latest change.
    const mxMat4& getLookupMatrix() const { return m_lookupMatrix; }

  private:
    float m_fEyeX, m_fEyeY, m_fEyeZ;
    float m_fCenterX, m_fCenterY, m_fCenterZ;
    float m_fUpX, m_fUpY, m_fUpZ;
    mxMat4 m_lookupMatrix;
    bool m_bDirty;
};

}  // namespace gx
