/*
 * Keeps eye, centre and up vectors and turns them into a look-at matrix for the current matrix
 * stack. The setters only store values and raise m_bDirty; locate() does the rebuild, so several
 * setter calls before it cost one computation. The getters read the stored vectors, not the
 * matrix.
 */
#include "engine/GxCamera.h"

#include <cfloat>

#include "engine/math/GLMatrix.h"

namespace gx {

GxCamera::GxCamera() {
    restore();
}

void GxCamera::restore() {
    m_fEyeX = m_fEyeY = 0.0f;
    // Eye and centre must differ, or the viewing direction would have zero length; this tiny
    // offset keeps it along z.
    m_fEyeZ = FLT_EPSILON;
    m_fCenterX = m_fCenterY = m_fCenterZ = 0.0f;
    m_fUpX = 0.0f;
    m_fUpY = 1.0f;
    m_fUpZ = 0.0f;
    mxMat4Identity(&m_lookupMatrix);
    m_bDirty = false;
}

void GxCamera::locate() {
    if (m_bDirty) {
        mxVec3 eye, center, up;
        mxVec3Fill(&eye, m_fEyeX, m_fEyeY, m_fEyeZ);
        mxVec3Fill(&center, m_fCenterX, m_fCenterY, m_fCenterZ);
        mxVec3Fill(&up, m_fUpX, m_fUpY, m_fUpZ);
        mxMat4LookAt(&m_lookupMatrix, &eye, &center, &up);
        m_bDirty = false;
    }
    // Applied on each call, rebuilt or not; after restore() it is the identity and changes
    // nothing.
    mxGLMultMatrix(&m_lookupMatrix);
}

void GxCamera::setEyeXYZ(float x, float y, float z) {
    m_fEyeX = x;
    m_fEyeY = y;
    m_fEyeZ = z;
    m_bDirty = true;
}

void GxCamera::setCenterXYZ(float x, float y, float z) {
    m_fCenterX = x;
    m_fCenterY = y;
    m_fCenterZ = z;
    m_bDirty = true;
}

void GxCamera::setUpXYZ(float x, float y, float z) {
    m_fUpX = x;
    m_fUpY = y;
    m_fUpZ = z;
    m_bDirty = true;
}

void GxCamera::getEyeXYZ(float* x, float* y, float* z) const {
    *x = m_fEyeX;
    *y = m_fEyeY;
    *z = m_fEyeZ;
}

void GxCamera::getCenterXYZ(float* x, float* y, float* z) const {
    *x = m_fCenterX;
    *y = m_fCenterY;
    *z = m_fCenterZ;
}

void GxCamera::getUpXYZ(float* x, float* y, float* z) const {
    *x = m_fUpX;
    *y = m_fUpY;
    *z = m_fUpZ;
}

}  // namespace gx
