/*
 * Checks the 4 x 4 matrix functions, the growing matrix stack, and the GL-style layer that keeps
 * one stack per matrix mode. The plain matrix tests compare results with values worked out by
 * hand. The GL-style layer is global state that sets itself up on first use, so the fixture frees
 * it after each test and some tests free it again to start from nothing. The death tests cover the
 * misuse that aborts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/GLMatrix.h"
#include "engine/math/mat4.h"

using namespace gx;

namespace {

// Fills the elements with base, base + 1 up to base + 15, so that a swapped or lost element shows
// up in a comparison.
mxMat4 sample(float base) {
    mxMat4 m;
    for (int i = 0; i < 16; ++i) m.mat[i] = base + i;
    return m;
}

class MatrixTest : public ::testing::Test {
  protected:
    void TearDown() override { mxGLFreeAll(); }
};

TEST_F(MatrixTest, MultiplyIsColumnMajorAndAliasSafe) {
    mxMat4 a = sample(1), b = sample(-3), out;
    mxMat4Multiply(&out, &a, &b);
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float want = 0;
            // Row r of column c sits at index c * 4 + r, so this sums row r of a times column c of
            // b.
            for (int k = 0; k < 4; ++k) want += a.mat[k * 4 + r] * b.mat[c * 4 + k];
            EXPECT_FLOAT_EQ(out.mat[c * 4 + r], want);
        }
    }
    mxMat4 m = a;
    // The output is also the left operand here, so the product must not overwrite elements it
    // still has to read.
    mxMat4Multiply(&m, &m, &b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.mat[i], out.mat[i]);
}

TEST_F(MatrixTest, PerspectiveAndLookAt) {
    mxMat4 out = sample(7), before = out;
    // Equal near and far planes leave no depth range: the call returns null and must not touch the
    // output.
    EXPECT_EQ(mxMat4PerspectiveProjection(&out, 60, 1, 5, 5), nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out.mat[i], before.mat[i]);

    // A 1024 x 768 window: zeye = 768 / 1.1566, far = 2 * zeye.
    float zeye = 768 / 1.1566f;
    EXPECT_NEAR(zeye, 664.0152f, 1e-3);
    ASSERT_NE(mxMat4PerspectiveProjection(&out, 60, 1024.0f / 768, 0.1f, zeye * 2), nullptr);
    // Half of the 60 degree field is 30 degrees, whose cotangent is about 1.732. Element 0 divides
    // that by the aspect 4 / 3, giving about 1.299.
    float cot = 1.0f / std::tan(30 * 0.017453f);
    EXPECT_NEAR(out.mat[5], cot, 1e-4);
    EXPECT_NEAR(out.mat[0], cot / (1024.0f / 768), 1e-4);
    EXPECT_FLOAT_EQ(out.mat[11], -1);
    EXPECT_FLOAT_EQ(out.mat[15], 0);

    // Looking down -z from (w/2, h/2, zeye) maps the window centre to the origin.
    mxVec3 eye{512, 384, zeye}, center{512, 384, 0}, up{0, 1, 0};
    mxMat4 look;
    mxMat4LookAt(&look, &eye, &center, &up);
    // The view axes match the world axes here, so the translation is simply the negated eye
    // position.
    EXPECT_NEAR(look.mat[12], -512, 1e-3);
    EXPECT_NEAR(look.mat[13], -384, 1e-3);
    EXPECT_NEAR(look.mat[14], -zeye, 1e-3);
    EXPECT_NEAR(look.mat[0], 1, 1e-6);
    EXPECT_NEAR(look.mat[5], 1, 1e-6);
}

TEST_F(MatrixTest, OrthographicProjection) {
    mxMat4 o;
    mxMat4OrthographicProjection(&o, 0, 100, 0, 50, -1, 1);
    // The scales are 2 / 100 and 2 / 50; the offset in x is -(100 + 0) / 100 = -1.
    EXPECT_FLOAT_EQ(o.mat[0], 0.02f);
    EXPECT_FLOAT_EQ(o.mat[5], 0.04f);
    EXPECT_FLOAT_EQ(o.mat[10], -1);
    EXPECT_FLOAT_EQ(o.mat[12], -1);
    EXPECT_FLOAT_EQ(o.mat[13], -1);
}

TEST_F(MatrixTest, StackGrowsAndKeepsMatrices) {
    mx_mat4_stack s;
    mx_mat4_stack_initialize(&s);
    EXPECT_EQ(s.capacity, 30);
    for (int i = 0; i < 30; ++i) {
        mxMat4 m = sample(static_cast<float>(i));
        mx_mat4_stack_push(&s, &m);
    }
    // Thirty pushes fit the first capacity, yet the stack has already grown by 50: it grows when
    // the last slot is filled, not on the push after it.
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.item_count, 30);
    for (int i = 29; i >= 0; --i) {
        // Reads the top before popping it. The first and last elements together show that growing
        // kept the older matrices whole.
        EXPECT_FLOAT_EQ(s.top->mat[0], static_cast<float>(i));
        EXPECT_FLOAT_EQ(s.top->mat[15], static_cast<float>(i + 15));
        mx_mat4_stack_pop(&s, nullptr);
    }
    mx_mat4_stack_release(&s);
    EXPECT_EQ(s.stack, nullptr);
}

TEST_F(MatrixTest, GLLayerInitialisesLazily) {
    mxGLFreeAll();
    // The first call after the free sets the stacks up again, with no explicit initialisation.
    mxGLMatrixMode(MX_GL_PROJECTION);
    mxMat4 t, got;
    mxMat4Translation(&t, 1, 2, 3);
    mxGLMultMatrix(&t);
    mxGLGetMatrix(MX_GL_PROJECTION, &got);
    EXPECT_FLOAT_EQ(got.mat[14], 3);
    mxGLGetMatrix(MX_GL_MODELVIEW, &got);
    EXPECT_FLOAT_EQ(got.mat[14], 0) << "each stack starts with its own identity";
    mxGLGetMatrix(MX_GL_TEXTURE, &got);
    EXPECT_FLOAT_EQ(got.mat[0], 1);

    mxMat4 untouched = sample(9);
    // An unknown mode is ignored and leaves the output matrix as it was.
    mxGLGetMatrix(1234, &untouched);
    EXPECT_FLOAT_EQ(untouched.mat[0], 9);

    mxGLMatrixMode(MX_GL_MODELVIEW);
    mxGLPushMatrix();
    mxGLTranslatef(5, 0, 0);
    mxGLGetMatrix(MX_GL_MODELVIEW, &got);
    EXPECT_FLOAT_EQ(got.mat[12], 5);
    mxGLPopMatrix();
    mxGLGetMatrix(MX_GL_MODELVIEW, &got);
    EXPECT_FLOAT_EQ(got.mat[12], 0);

    mxGLFreeAll();
    mxGLPushMatrix();  // initialises again
    mxGLPopMatrix();
}

using MatrixDeathTest = MatrixTest;

TEST_F(MatrixDeathTest, Assertions) {
    // The threadsafe style runs the test binary anew for each death check, and the statement dies
    // in that child, so this process keeps its own stacks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mxGLFreeAll();
    EXPECT_DEATH(mxGLPopMatrix(), "Cannot Pop empty matrix stack");
    EXPECT_DEATH(mxGLMatrixMode(42), "Invalid matrix mode specified");
    mxMat4 m;
    EXPECT_DEATH(mxMat4Assign(&m, &m), "You have tried to self-assign!!");
    // Selecting a mode first initialises the layer, so this reaches the stack's own check and not
    // the message for a layer that was never set up.
    EXPECT_DEATH(
        {
            mxGLMatrixMode(MX_GL_MODELVIEW);
            mxGLPopMatrix();
            mxGLPopMatrix();
        },
        "Cannot pop an empty stack");
}

}  // namespace
