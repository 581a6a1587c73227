#pragma once
// 2D affine transform: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).

#include "engine/GxGeometry.h"

namespace gx {

struct GxAffineTransform {
    float a, b, c, d;
    float tx, ty;
};

extern const GxAffineTransform GxAffineTransformIdentity;

GxAffineTransform GxAffineTransformMake(float a, float b, float c, float d, float tx, float ty);
GxAffineTransform GxAffineTransformMakeIdentity();
GxPoint GxPointApplyAffineTransform(const GxPoint& point, const GxAffineTransform& t);
GxAffineTransform GxAffineTransformTranslate(const GxAffineTransform& t, float x, float y);
GxAffineTransform GxAffineTransformConcat(const GxAffineTransform& t1, const GxAffineTransform& t2);
GxAffineTransform GxAffineTransformInvert(const GxAffineTransform& t);
// Writes the column-major 4x4 form.
void CGAffineToGL(const GxAffineTransform* t, float* m);

}  // namespace gx
