/*
 * Defines plain float value types with no ownership or shared state, so they copy freely. A
 * rectangle is an origin point plus a size, and its comparison and setter go through those parts.
 * The text parsers return one of the zero constants when their input is malformed.
 */
#pragma once
// Points, sizes and rectangles in points, their text forms, and the small
// vector and number helpers.

#include <cmath>

namespace gx {

class GxPoint {
  public:
    float x = 0.0f;
    float y = 0.0f;

    GxPoint() = default;
    GxPoint(float x_, float y_) : x(x_), y(y_) {}
    void setPoint(float x_, float y_) {
        x = x_;
        y = y_;
    }
    bool equals(const GxPoint& target) const;

    GxPoint operator+(const GxPoint& o) const { return GxPoint(x + o.x, y + o.y); }
    GxPoint operator-(const GxPoint& o) const { return GxPoint(x - o.x, y - o.y); }
    GxPoint operator-() const { return GxPoint(-x, -y); }
    GxPoint operator*(float s) const { return GxPoint(x * s, y * s); }
};

class GxSize {
  public:
    float width = 0.0f;
    float height = 0.0f;

    GxSize() = default;
    GxSize(float w, float h) : width(w), height(h) {}
    void setSize(float w, float h) {
        width = w;
        height = h;
    }
    bool equals(const GxSize& target) const;
};

class GxRect {
  public:
    GxPoint origin;
    GxSize size;

    GxRect() = default;
    GxRect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    void setRect(float x, float y, float w, float h);
    bool equals(const GxRect& rect) const;
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    // Edges count as inside on all four sides: a rectangle at (0, 0) of 10 by 10 contains (10,
    // 10), and two rectangles sharing an edge both contain the points on it. A negative width or
    // height leaves nothing inside.
    bool containsPoint(const GxPoint& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
};

// Also the parsers' result for bad input, so a caller cannot tell that from a valid text of zeros.
extern const GxPoint GxPointZero;
extern const GxSize GxSizeZero;
extern const GxRect GxRectZero;

inline GxPoint gxp(float x, float y) {
    return GxPoint(x, y);
}

GxPoint GxPointFromString(const char* text);
GxSize GxSizeFromString(const char* text);
GxRect GxRectFromString(const char* text);

GxPoint gxpNormalize(const GxPoint& v);
float gxpToAngle(const GxPoint& v);
float clampf(float value, float minInclusive, float maxInclusive);
unsigned long gxNextPOT(unsigned long x);

}  // namespace gx
