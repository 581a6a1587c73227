#pragma once
// Matrix stacks standing in for the GL matrix modes: model-view, projection
// and texture. Nodes push and multiply the model-view stack while visited;
// GL programs read the tops of both.

#include "engine/math/mat4.h"

namespace gx {

struct mx_mat4_stack {
    int capacity;
    int item_count;
    mxMat4* top;
    mxMat4* stack;
};

void mx_mat4_stack_initialize(mx_mat4_stack* stack);
void mx_mat4_stack_push(mx_mat4_stack* stack, const mxMat4* item);
void mx_mat4_stack_pop(mx_mat4_stack* stack, mxMat4* pOut);
void mx_mat4_stack_release(mx_mat4_stack* stack);

constexpr unsigned int MX_GL_MODELVIEW = 5888;
constexpr unsigned int MX_GL_PROJECTION = 5889;
constexpr unsigned int MX_GL_TEXTURE = 5890;

void mxGLMatrixMode(unsigned int mode);
void mxGLPushMatrix();
void mxGLPopMatrix();
void mxGLLoadIdentity();
void mxGLMultMatrix(const mxMat4* m);
void mxGLGetMatrix(unsigned int mode, mxMat4* out);
void mxGLTranslatef(float x, float y, float z);
void mxGLFreeAll();

}  // namespace gx
