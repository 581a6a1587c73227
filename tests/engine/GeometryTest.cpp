/*
 * Checks the plain geometry helpers: reading points, sizes and rects from text, comparing them
 * with a tolerance, rounding up to powers of two, clamping, and building, chaining and inverting
 * affine transforms. The tests share no state, so their order does not matter. Within the
 * transform test the order does matter: the point mapped first is later fed to the inverse, which
 * must bring it back to (1, 1).
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/GxAffineTransform.h"
#include "engine/GxGeometry.h"

using namespace gx;

namespace {

// The point and size parsers run over the same table, so they must accept and reject the same
// texts. Text outside the braces and a blank after the opening one are tolerated. A missing
// number, a third number, and nested or reversed braces give (0, 0), not a half-filled result.
TEST(GeometryTest, PointAndSizeFromString) {
    struct Case {
        const char* text;
        float x, y;
    } cases[] = {{"{3.5,-2}", 3.5f, -2.0f},
                 {"{ 1, 2}", 1, 2},
                 {"ab{4,5}cd", 4, 5},
                 {"{1,2,3}", 0, 0},
                 {"{1}", 0, 0},
                 {"{,2}", 0, 0},
                 {"}1,2{", 0, 0},
                 {"{{1,2}}", 0, 0},
                 {"", 0, 0},
                 {"{}", 0, 0},
                 {"{1,}", 0, 0}};
    for (const Case& c : cases) {
        GxPoint p = GxPointFromString(c.text);
        EXPECT_FLOAT_EQ(p.x, c.x) << c.text;
        EXPECT_FLOAT_EQ(p.y, c.y) << c.text;
        GxSize s = GxSizeFromString(c.text);
        EXPECT_FLOAT_EQ(s.width, c.x) << c.text;
        EXPECT_FLOAT_EQ(s.height, c.y) << c.text;
    }
    EXPECT_TRUE(GxPointFromString(nullptr).equals(GxPointZero));
}

TEST(GeometryTest, RectFromString) {
    EXPECT_TRUE(GxRectFromString("{{0,0},{64,32}}").equals(GxRect(0, 0, 64, 32)));
    EXPECT_TRUE(GxRectFromString("{{10,20},{30,40}}").equals(GxRect(10, 20, 30, 40)));
    // One closing brace short: the whole rect is refused, although all four numbers could be read.
    EXPECT_TRUE(GxRectFromString("{{10,20},{30,40}").equals(GxRectZero));
    EXPECT_TRUE(GxRectFromString("{{10,20},{30}}").equals(GxRectZero));
    EXPECT_TRUE(GxRectFromString("{{a,b}}}").equals(GxRectZero));
}

TEST(GeometryTest, EqualityToleranceAndHelpers) {
    // The tolerance lies between these two offsets: 1e-8 still counts as equal, 1e-6 does not.
    EXPECT_TRUE(GxPoint(0, 0).equals(GxPoint(1e-8f, 0)));
    EXPECT_FALSE(GxPoint(0, 0).equals(GxPoint(1e-6f, 0)));
    EXPECT_EQ(gxNextPOT(1), 1u);
    EXPECT_EQ(gxNextPOT(3), 4u);
    EXPECT_EQ(gxNextPOT(64), 64u);
    EXPECT_EQ(gxNextPOT(65), 128u);
    // The edges of the range: zero stays zero instead of becoming 1, and the top bit alone is
    // already a power of two.
    EXPECT_EQ(gxNextPOT(0), 0u);
    EXPECT_EQ(gxNextPOT(0x80000000ul), 0x80000000ul);
    // Bounds given in the wrong order are swapped, so 10, 0 clamps to the range 0 to 10.
    EXPECT_FLOAT_EQ(clampf(5, 10, 0), 5);
    EXPECT_FLOAT_EQ(clampf(-1, 10, 0), 0);
    EXPECT_FLOAT_EQ(clampf(11, 0, 10), 10);
    // The length of (3, 4) is 5, so x becomes 3 / 5 = 0.6.
    GxPoint n = gxpNormalize(GxPoint(3, 4));
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(gxpToAngle(GxPoint(0, 1)), static_cast<float>(M_PI / 2));
}

TEST(GeometryTest, AffineTransforms) {
    GxAffineTransform t = GxAffineTransformMake(2, 0, 0, 3, 10, 20);
    // x = 2 * 1 + 10 = 12 and y = 3 * 1 + 20 = 23.
    GxPoint p = GxPointApplyAffineTransform(GxPoint(1, 1), t);
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    // The translation is applied before t.
    GxAffineTransform tr = GxAffineTransformTranslate(t, 1, 1);
    EXPECT_FLOAT_EQ(tr.tx, 12);
    EXPECT_FLOAT_EQ(tr.ty, 23);
    // Concat: t1 then t2.
    GxAffineTransform t2 = GxAffineTransformMake(0, 1, -1, 0, 5, 0);  // +90 degrees
    // t takes (1, 1) to (12, 23), then t2 turns that into (-23 + 5, 12) = (-18, 12). The opposite
    // order would give another point.
    GxPoint q = GxPointApplyAffineTransform(GxPoint(1, 1), GxAffineTransformConcat(t, t2));
    GxPoint q2 = GxPointApplyAffineTransform(GxPointApplyAffineTransform(GxPoint(1, 1), t), t2);
    EXPECT_FLOAT_EQ(q.x, q2.x);
    EXPECT_FLOAT_EQ(q.y, q2.y);
    GxPoint back = GxPointApplyAffineTransform(p, GxAffineTransformInvert(t));
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    float m[16];
    CGAffineToGL(&t, m);
    // The layout is column-major: the 2D offset lands in elements 12 and 13, and the 1 in element
    // 10 lets z pass unchanged.
    const float want[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
}

}  // namespace
