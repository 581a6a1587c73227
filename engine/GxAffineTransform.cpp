/*
 * Does arithmetic on 2D transforms by value, with no state besides the constant identity. Points
 * act as row vectors, which fixes the order in which transforms combine.
 */
#include "engine/GxAffineTransform.h"

namespace gx {

const GxAffineTransform GxAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

GxAffineTransform GxAffineTransformMake(float a, float b, float c, float d, float tx, float ty) {
    return GxAffineTransform{a, b, c, d, tx, ty};
}

GxAffineTransform GxAffineTransformMakeIdentity() {
    return GxAffineTransformIdentity;
}

GxPoint GxPointApplyAffineTransform(const GxPoint& p, const GxAffineTransform& t) {
    return GxPoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

// The shift happens before t, so t scales it: with a = 2, c = 0, tx = 5 and x = 3 the new tx is
// 11.
GxAffineTransform GxAffineTransformTranslate(const GxAffineTransform& t, float x, float y) {
    return GxAffineTransform{
        t.a, t.b, t.c, t.d, t.tx + t.a * x + t.c * y, t.ty + t.b * x + t.d * y};
}

// Applies t1 first, then t2. A shift by 10 followed by a scale of 2 gives tx = 20; swapped, it
// stays 10.
GxAffineTransform GxAffineTransformConcat(const GxAffineTransform& t1,
                                          const GxAffineTransform& t2) {
    return GxAffineTransform{
        t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
        t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
        t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

GxAffineTransform GxAffineTransformInvert(const GxAffineTransform& t) {
    // The determinant must not be zero, as it is when one axis is scaled by 0.
    float k = 1.0f / (t.a * t.d - t.b * t.c);
    return GxAffineTransform{k * t.d,
                             -k * t.b,
                             -k * t.c,
                             k * t.a,
                             k * (t.c * t.ty - t.d * t.tx),
                             k * (t.b * t.tx - t.a * t.ty)};
}

// The caller provides room for 16 floats.
void CGAffineToGL(const GxAffineTransform* t, float* m) {
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = t->a;
    m[1] = t->b;
    m[4] = t->c;
    m[5] = t->d;
    m[12] = t->tx;
    m[13] = t->ty;
    m[10] = m[15] = 1.0f;
}

}  // namespace gx
