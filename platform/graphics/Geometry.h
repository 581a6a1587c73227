/*
 * Supplies plain value types for layout and drawing, with small operations that return new values
 * and leave their operands unchanged. Rect builds on Point and Size and may carry a negative size;
 * its Min and Max methods sort the edges, and the set operations and ApplyRect work from those.
 * AffineTransform combines through Concat, from which Translated, Scaled and Rotated are derived.
 * Comparisons are exact, with no tolerance for rounding.
 */
#pragma once
// Points, sizes, rectangles, insets and affine transforms in points (top-left
// origin, y grows downwards), shared by the graphics and view layers.

#include <algorithm>
#include <cmath>

namespace gfx {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
    bool IsZero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
};

// X, Y, Width and Height give the stored values, which may run backwards; MinX to MaxY give sorted
// edges. Rect(10, 0, -4, 5) has X 10 but MinX 6 and MaxX 10.
struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    friend bool operator==(const Rect&, const Rect&) = default;

    double X() const { return origin.x; }
    double Y() const { return origin.y; }
    double Width() const { return size.width; }
    double Height() const { return size.height; }
    double MinX() const { return std::min(origin.x, origin.x + size.width); }
    double MinY() const { return std::min(origin.y, origin.y + size.height); }
    double MaxX() const { return std::max(origin.x, origin.x + size.width); }
    double MaxY() const { return std::max(origin.y, origin.y + size.height); }
    double MidX() const { return origin.x + size.width / 2; }
    double MidY() const { return origin.y + size.height / 2; }
    Point Center() const { return {MidX(), MidY()}; }
    // A negative size counts as empty here, although Contains and Intersection work on the sorted
    // edges of such a rectangle.
    bool IsEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open on the far edges, as hit testing expects.
    bool Contains(Point p) const {
        return p.x >= MinX() && p.x < MaxX() && p.y >= MinY() && p.y < MaxY();
    }
    // Rectangles that merely share an edge don't intersect, because their overlap has no area.
    bool Intersects(const Rect& r) const { return !Intersection(r).IsEmpty(); }
    Rect Intersection(const Rect& r) const {
        double x0 = std::max(MinX(), r.MinX()), y0 = std::max(MinY(), r.MinY());
        double x1 = std::min(MaxX(), r.MaxX()), y1 = std::min(MaxY(), r.MaxY());
        // With no overlap the result is the zero rectangle at the origin, so its position says
        // nothing about the operands.
        if (x1 <= x0 || y1 <= y0) return Rect();
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    Rect Union(const Rect& r) const {
        // Empty operands are left out so that their origin can't stretch the result. If both are
        // empty, r is returned as it is.
        if (IsEmpty()) return r;
        if (r.IsEmpty()) return *this;
        double x0 = std::min(MinX(), r.MinX()), y0 = std::min(MinY(), r.MinY());
        double x1 = std::max(MaxX(), r.MaxX()), y1 = std::max(MaxY(), r.MaxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // Negative amounts enlarge the rectangle. Insetting by more than half the size isn't stopped
    // at zero: a width of 10 inset by 6 becomes -2, which IsEmpty reports.
    Rect Inset(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy);
    }
    Rect Inset(const EdgeInsets& e) const {
        return Rect(origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                    size.height - e.top - e.bottom);
    }
    Rect Offset(double dx, double dy) const {
        return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
    }
    // Smallest rectangle on whole numbers that holds this one.
    Rect Integral() const {
        // Width is taken from the rounded edges, not rounded by itself: a 1 by 1 rectangle at
        // (0.5, 0.5) spans 0 to 2 and becomes 2 by 2.
        double x0 = std::floor(MinX()), y0 = std::floor(MinY());
        return Rect(x0, y0, std::ceil(MaxX()) - x0, std::ceil(MaxY()) - y0);
    }
};

// Maps (x, y) to (a*x + c*y + tx, b*x + d*y + ty).
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;

    static AffineTransform Identity() { return {}; }
    static AffineTransform MakeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform MakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Positive angles turn clockwise on screen (y grows downwards).
    static AffineTransform MakeRotation(double radians) {
        double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    // An exact comparison: a rotation followed by its opposite may miss identity by a rounding
    // error.
    bool IsIdentity() const { return *this == AffineTransform{}; }

    // This transform applied first, then t.
    AffineTransform Concat(const AffineTransform& t) const {
        return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
                c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // The translation applies before the existing transform, in its local space, as
    // cairo_translate does. A scale of 2 translated by 10 ends with tx = 20.
    AffineTransform Translated(double x, double y) const {
        return MakeTranslation(x, y).Concat(*this);
    }
    AffineTransform Scaled(double sx, double sy) const { return MakeScale(sx, sy).Concat(*this); }
    AffineTransform Rotated(double r) const { return MakeRotation(r).Concat(*this); }
    AffineTransform Inverted() const {
        double det = a * d - b * c;
        // A singular transform has no inverse and comes back unchanged, so a caller who needs a
        // true inverse must test the determinant first.
        if (det == 0) return *this;
        return {
            d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point Apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Treats the size as a vector, so translation has no effect. Components can turn negative: a
    // quarter turn clockwise takes 10 by 4 to about -4 by 10. ApplyRect gives positive extents.
    Size ApplySize(Size s) const {
        return {a * s.width + c * s.height, b * s.width + d * s.height};
    }
    // Bounding box of the transformed rectangle.
    Rect ApplyRect(const Rect& r) const {
        // All four corners are needed, since under rotation or skew any of them can become the
        // outermost one.
        Point p[4] = {Apply({r.MinX(), r.MinY()}), Apply({r.MaxX(), r.MinY()}),
                      Apply({r.MinX(), r.MaxY()}), Apply({r.MaxX(), r.MaxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

}  // namespace gfx
