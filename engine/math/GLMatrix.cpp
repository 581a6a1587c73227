/*
 * Keeps three matrix stacks in file-level state and applies the push, pop, load and multiply calls
 * to whichever one is current. The stacks are built on first use, each with an identity at the
 * bottom, so there is a top to read from the start. mxGLMatrixMode picks the current stack, while
 * mxGLGetMatrix reads a named one without switching. Pushes and pops must balance: popping the
 * bottom matrix leaves top null, and the other calls read or write through it.
 */
#include "engine/math/GLMatrix.h"

#include <cstdlib>
#include <cstring>

#include "engine/GxMacros.h"

namespace gx {

namespace {

constexpr int kInitialSize = 30;
constexpr int kIncrement = 50;

mx_mat4_stack modelview_matrix_stack;
mx_mat4_stack projection_matrix_stack;
mx_mat4_stack texture_matrix_stack;
mx_mat4_stack* current_stack = nullptr;
bool initialized = false;

void lazyInitialize() {
    if (initialized) return;
    mxMat4 identity;
    mx_mat4_stack_initialize(&modelview_matrix_stack);
    mx_mat4_stack_initialize(&projection_matrix_stack);
    mx_mat4_stack_initialize(&texture_matrix_stack);
    // Model-view is the current stack until mxGLMatrixMode says otherwise, also after mxGLFreeAll
    // and a rebuild.
    current_stack = &modelview_matrix_stack;
    initialized = true;
    mxMat4Identity(&identity);
    mx_mat4_stack_push(&modelview_matrix_stack, &identity);
    mx_mat4_stack_push(&projection_matrix_stack, &identity);
    mx_mat4_stack_push(&texture_matrix_stack, &identity);
}

}  // namespace

void mx_mat4_stack_initialize(mx_mat4_stack* stack) {
    stack->stack = static_cast<mxMat4*>(std::malloc(sizeof(mxMat4) * kInitialSize));
    stack->capacity = kInitialSize;
    stack->top = nullptr;
    stack->item_count = 0;
}

void mx_mat4_stack_push(mx_mat4_stack* stack, const mxMat4* item) {
    stack->top = &stack->stack[stack->item_count];
    mxMat4Assign(stack->top, item);
    stack->item_count++;
    // Grows right after filling the last slot, so the next push finds room. The 30th push brings
    // item_count to 30, the capacity goes to 80 and the 30 matrices are copied over.
    if (stack->item_count >= stack->capacity) {
        mxMat4* temp = stack->stack;
        stack->capacity += kIncrement;
        stack->stack = static_cast<mxMat4*>(std::malloc(stack->capacity * sizeof(mxMat4)));
        std::memcpy(stack->stack, temp, sizeof(mxMat4) * (stack->capacity - kIncrement));
        std::free(temp);
        // top still pointed into the block just freed.
        stack->top = &stack->stack[stack->item_count - 1];
    }
}

// The popped matrix is not handed back; the second parameter is ignored.
void mx_mat4_stack_pop(mx_mat4_stack* stack, mxMat4*) {
    GX_ASSERT(stack->item_count, "Cannot pop an empty stack");
    stack->item_count--;
    stack->top = stack->item_count > 0 ? &stack->stack[stack->item_count - 1] : nullptr;
}

void mx_mat4_stack_release(mx_mat4_stack* stack) {
    std::free(stack->stack);
    stack->top = nullptr;
    stack->item_count = 0;
    stack->capacity = 0;
    stack->stack = nullptr;
}

void mxGLMatrixMode(unsigned int mode) {
    lazyInitialize();
    switch (mode) {
        case MX_GL_MODELVIEW:
            current_stack = &modelview_matrix_stack;
            break;
        case MX_GL_PROJECTION:
            current_stack = &projection_matrix_stack;
            break;
        case MX_GL_TEXTURE:
            current_stack = &texture_matrix_stack;
            break;
        default:
            GX_ASSERT(0, "Invalid matrix mode specified");
    }
}

void mxGLPushMatrix() {
    lazyInitialize();
    mxMat4 top;
    mxMat4Assign(&top, current_stack->top);
    mx_mat4_stack_push(current_stack, &top);
}

void mxGLPopMatrix() {
    GX_ASSERT(initialized, "Cannot Pop empty matrix stack");
    mx_mat4_stack_pop(current_stack, nullptr);
}

void mxGLLoadIdentity() {
    lazyInitialize();
    mxMat4Identity(current_stack->top);
}

void mxGLMultMatrix(const mxMat4* m) {
    lazyInitialize();
    // Multiplies on the right, so the newest transform reaches a vertex first. Passing top as both
    // input and output works because mxMat4Multiply builds its result in a local array.
    mxMat4Multiply(current_stack->top, current_stack->top, m);
}

void mxGLGetMatrix(unsigned int mode, mxMat4* out) {
    lazyInitialize();
    switch (mode) {
        case MX_GL_MODELVIEW:
            mxMat4Assign(out, modelview_matrix_stack.top);
            break;
        case MX_GL_PROJECTION:
            mxMat4Assign(out, projection_matrix_stack.top);
            break;
        case MX_GL_TEXTURE:
            mxMat4Assign(out, texture_matrix_stack.top);
            break;
        default:
            // An unknown mode leaves out as it was.
            break;
    }
}

void mxGLTranslatef(float x, float y, float z) {
    lazyInitialize();  // a translate before any other call would find no current stack
    mxMat4 translation;
    mxMat4Translation(&translation, x, y, z);
    mxMat4Multiply(current_stack->top, current_stack->top, &translation);
}

void mxGLFreeAll() {
    mx_mat4_stack_release(&modelview_matrix_stack);
    mx_mat4_stack_release(&projection_matrix_stack);
    mx_mat4_stack_release(&texture_matrix_stack);
    // Makes the next call that starts with lazyInitialize allocate fresh stacks.
    initialized = false;
    current_stack = nullptr;
}

}  // namespace gx
