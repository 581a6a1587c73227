#pragma once
// Column-major 4x4 matrices and 3-vectors: element m[c*4 + r] is column c, row r.

namespace gx {

struct mxMat4 {
    float mat[16];
};

struct mxVec3 {
    float x, y, z;
};

mxMat4* mxMat4Identity(mxMat4* out);
mxMat4* mxMat4Assign(mxMat4* out, const mxMat4* in);
mxMat4* mxMat4Multiply(mxMat4* out, const mxMat4* a, const mxMat4* b);
mxMat4* mxMat4Translation(mxMat4* out, float x, float y, float z);
// Null (and out untouched) for a degenerate frustum.
mxMat4* mxMat4PerspectiveProjection(mxMat4* out, float fovY, float aspect, float zNear, float zFar);
mxMat4* mxMat4OrthographicProjection(mxMat4* out, float left, float right, float bottom, float top,
                                     float nearVal, float farVal);
mxMat4* mxMat4LookAt(mxMat4* out, const mxVec3* eye, const mxVec3* center, const mxVec3* up);

float mxDegreesToRadians(float degrees);
float mxSQR(float s);

mxVec3* mxVec3Fill(mxVec3* out, float x, float y, float z);
float mxVec3Length(const mxVec3* v);
mxVec3* mxVec3Normalize(mxVec3* out, const mxVec3* in);
mxVec3* mxVec3Cross(mxVec3* out, const mxVec3* a, const mxVec3* b);
mxVec3* mxVec3Subtract(mxVec3* out, const mxVec3* a, const mxVec3* b);
mxVec3* mxVec3Assign(mxVec3* out, const mxVec3* in);

}  // namespace gx
