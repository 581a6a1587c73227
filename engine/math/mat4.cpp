/*
 * Builds and combines the column-major matrices and the vectors used for cameras and projections.
 * Functions write into a caller-owned out and return it, so calls can be nested; the perspective
 * one can return null instead. The builders start from identity and overwrite the elements that
 * differ. The projections map the visible volume to -1..1 on each axis, as GL clip space expects.
 */
#include "engine/math/mat4.h"

#include <cmath>
#include <cstring>

#include "engine/GxMacros.h"

namespace gx {

mxMat4* mxMat4Identity(mxMat4* out) {
    std::memset(out->mat, 0, sizeof(out->mat));
    out->mat[0] = out->mat[5] = out->mat[10] = out->mat[15] = 1.0f;
    return out;
}

mxMat4* mxMat4Assign(mxMat4* out, const mxMat4* in) {
    GX_ASSERT(out != in, "You have tried to self-assign!!");
    std::memcpy(out->mat, in->mat, sizeof(float) * 16);
    return out;
}

mxMat4* mxMat4Multiply(mxMat4* out, const mxMat4* a, const mxMat4* b) {
    // A local result lets out be the same matrix as a or b.
    float r[16];
    const float* m1 = a->mat;
    const float* m2 = b->mat;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            // Row of a times column of b. For col 3, row 0: r[12] = m1[0]*m2[12] + m1[4]*m2[13] +
            // m1[8]*m2[14] + m1[12]*m2[15].
            r[col * 4 + row] = m1[row] * m2[col * 4] + m1[4 + row] * m2[col * 4 + 1] +
                               m1[8 + row] * m2[col * 4 + 2] + m1[12 + row] * m2[col * 4 + 3];
        }
    }
    std::memcpy(out->mat, r, sizeof(r));
    return out;
}

mxMat4* mxMat4Translation(mxMat4* out, float x, float y, float z) {
    mxMat4Identity(out);
    out->mat[12] = x;
    out->mat[13] = y;
    out->mat[14] = z;
    return out;
}

mxMat4* mxMat4PerspectiveProjection(mxMat4* out, float fovY, float aspect, float zNear,
                                    float zFar) {
    // The cotangent of half the angle is the vertical scale: 90 degrees gives about 1, and with
    // aspect 1.5 mat[0] is about 0.667.
    float r = mxDegreesToRadians(fovY * 0.5f);
    float deltaZ = zFar - zNear;
    float s = static_cast<float>(std::sin(static_cast<double>(r)));
    if (deltaZ == 0.0f || s == 0.0f || aspect == 0.0f) return nullptr;
    float cot = static_cast<float>(std::cos(static_cast<double>(r)) / s);
    mxMat4Identity(out);
    out->mat[0] = cot / aspect;
    out->mat[5] = cot;
    out->mat[10] = -(zFar + zNear) / deltaZ;
    // Puts -z into w, so the later divide shrinks distant points. With zNear 1 and zFar 3, mat[10]
    // is -2 and mat[14] is -3: z = -1 gives -1/1 = -1, and z = -3 gives 3/3 = 1.
    out->mat[11] = -1.0f;
    out->mat[14] = -2.0f * zNear * zFar / deltaZ;
    out->mat[15] = 0.0f;
    return out;
}

mxMat4* mxMat4OrthographicProjection(mxMat4* out, float left, float right, float bottom, float top,
                                     float nearVal, float farVal) {
    mxMat4Identity(out);
    // The two bounds of each pair must differ, as their difference is a divisor. With left 0 and
    // right 480, x = 0 lands on -1 and x = 480 on 1.
    out->mat[0] = 2.0f / (right - left);
    out->mat[5] = 2.0f / (top - bottom);
    out->mat[10] = -2.0f / (farVal - nearVal);
    out->mat[12] = -((right + left) / (right - left));
    out->mat[13] = -((top + bottom) / (top - bottom));
    out->mat[14] = -((farVal + nearVal) / (farVal - nearVal));
    return out;
}

mxMat4* mxMat4LookAt(mxMat4* out, const mxVec3* eye, const mxVec3* center, const mxVec3* up) {
    mxVec3 f, s, u, up0;
    // Precondition: eye and center differ and up is not parallel to the line between them,
    // otherwise a zero vector would be normalized.
    mxVec3Subtract(&f, center, eye);
    mxVec3Normalize(&f, &f);
    mxVec3Assign(&up0, up);
    mxVec3Normalize(&up0, &up0);
    mxVec3Cross(&s, &f, &up0);
    mxVec3Normalize(&s, &s);
    mxVec3Cross(&u, &s, &f);
    mxVec3Normalize(&s, &s);

    mxMat4Identity(out);
    // The camera axes fill the rows, which is the inverse of a rotation; f is negated because the
    // camera looks down -z.
    out->mat[0] = s.x;
    out->mat[4] = s.y;
    out->mat[8] = s.z;
    out->mat[1] = u.x;
    out->mat[5] = u.y;
    out->mat[9] = u.z;
    out->mat[2] = -f.x;
    out->mat[6] = -f.y;
    out->mat[10] = -f.z;

    mxMat4 translate;
    mxMat4Translation(&translate, -eye->x, -eye->y, -eye->z);
    // On the right, so a point is moved relative to the eye before it is rotated.
    mxMat4Multiply(out, out, &translate);
    return out;
}

float mxDegreesToRadians(float degrees) {
    return degrees * 0.017453f;
}

float mxSQR(float s) {
    return s * s;
}

mxVec3* mxVec3Fill(mxVec3* out, float x, float y, float z) {
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}

float mxVec3Length(const mxVec3* v) {
    return std::sqrt(mxSQR(v->x) + mxSQR(v->y) + mxSQR(v->z));
}

mxVec3* mxVec3Normalize(mxVec3* out, const mxVec3* in) {
    // The input must have a length above zero.
    float l = 1.0f / mxVec3Length(in);
    mxVec3 v{in->x * l, in->y * l, in->z * l};
    *out = v;
    return out;
}

mxVec3* mxVec3Cross(mxVec3* out, const mxVec3* a, const mxVec3* b) {
    // Computed in full before the write, so out may be a or b.
    mxVec3 v{a->y * b->z - b->y * a->z, a->z * b->x - a->x * b->z, a->x * b->y - b->x * a->y};
    *out = v;
    return out;
}

mxVec3* mxVec3Subtract(mxVec3* out, const mxVec3* a, const mxVec3* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    return out;
}

mxVec3* mxVec3Assign(mxVec3* out, const mxVec3* in) {
    if (out == in) return out;
    *out = *in;
    return out;
}

}  // namespace gx
