/*
 * Compares and fills the geometry values, parses them from brace-delimited text and holds the
 * number helpers. The parsers share splitWithForm for one "{a,b}" pair; the rectangle parser first
 * cuts its text into two such pairs. Malformed text yields the matching zero constant instead of
 * an error.
 */
#include "engine/GxGeometry.h"

#include <cfloat>
#include <cstdlib>
#include <string>
#include <vector>

namespace gx {

// External linkage comes from the extern declarations in the header; without them a
// namespace-scope const would be private to this file.
const GxPoint GxPointZero;
const GxSize GxSizeZero;
const GxRect GxRectZero;

bool GxPoint::equals(const GxPoint& t) const {
    // The tolerance is absolute and strict, about 1.2e-7. It absorbs rounding near zero, but two
    // different floats of magnitude 1 or more differ by at least that much and compare unequal.
    return std::fabs(x - t.x) < FLT_EPSILON && std::fabs(y - t.y) < FLT_EPSILON;
}

bool GxSize::equals(const GxSize& t) const {
    return std::fabs(width - t.width) < FLT_EPSILON && std::fabs(height - t.height) < FLT_EPSILON;
}

void GxRect::setRect(float x, float y, float w, float h) {
    origin.setPoint(x, y);
    size.setSize(w, h);
}

bool GxRect::equals(const GxRect& r) const {
    return origin.equals(r.origin) && size.equals(r.size);
}

namespace {

// "{a,b}" -> the two parts; false on any malformation.
bool splitWithForm(const char* text, std::string& first, std::string& second) {
    if (!text || !*text) return false;
    std::string content(text);
    size_t open = content.find('{');
    size_t close = content.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string inner = content.substr(open + 1, close - open - 1);
    if (inner.empty() || inner.find('{') != std::string::npos ||
        inner.find('}') != std::string::npos) {
        return false;
    }
    // Counting the parts after a full split rejects extra commas: "1,2,3" makes three parts, and
    // "1," makes an empty second one.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = inner.find(',', start);
        parts.push_back(inner.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
    first = parts[0];
    second = parts[1];
    return true;
}

}  // namespace

GxPoint GxPointFromString(const char* text) {
    std::string a, b;
    if (!splitWithForm(text, a, b)) return GxPointZero;
    // atof gives 0 for a part with no leading number, so "{a,5}" parses as (0, 5) and does not
    // count as malformed.
    return GxPoint(static_cast<float>(std::atof(a.c_str())),
                   static_cast<float>(std::atof(b.c_str())));
}

GxSize GxSizeFromString(const char* text) {
    std::string a, b;
    if (!splitWithForm(text, a, b)) return GxSizeZero;
    return GxSize(static_cast<float>(std::atof(a.c_str())),
                  static_cast<float>(std::atof(b.c_str())));
}

// Needs the outer braces, since it looks for three closing ones. For "{{1,2},{3,4}}" the content
// becomes "{1,2},{3,4}", and the comma after its first closing brace splits it into "{1,2}" and
// "{3,4}".
GxRect GxRectFromString(const char* text) {
    if (!text) return GxRectZero;
    std::string s(text);
    size_t open = s.find('{');
    size_t close1 = s.find('}');
    if (open == std::string::npos || close1 == std::string::npos) return GxRectZero;
    size_t close2 = s.find('}', close1 + 1);
    if (close2 == std::string::npos) return GxRectZero;
    size_t close3 = s.find('}', close2 + 1);
    if (close3 == std::string::npos || close3 < open) return GxRectZero;
    std::string content = s.substr(open + 1, close3 - open - 1);
    size_t firstClose = content.find('}');
    if (firstClose == std::string::npos) return GxRectZero;
    size_t comma = content.find(',', firstClose);
    if (comma == std::string::npos) return GxRectZero;
    std::string pointPart = content.substr(0, comma);
    std::string sizePart = content.substr(comma + 1);
    std::string px, py, sw, sh;
    if (!splitWithForm(pointPart.c_str(), px, py) || !splitWithForm(sizePart.c_str(), sw, sh)) {
        return GxRectZero;
    }
    return GxRect(
        static_cast<float>(std::atof(px.c_str())), static_cast<float>(std::atof(py.c_str())),
        static_cast<float>(std::atof(sw.c_str())), static_cast<float>(std::atof(sh.c_str())));
}

GxPoint gxpNormalize(const GxPoint& v) {
    float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return GxPoint(v.x * inv, v.y * inv);
}

float gxpToAngle(const GxPoint& v) {
    return std::atan2(v.y, v.x);
}

// The bounds may come in either order: clampf(12, 10, 0) gives 10.
float clampf(float value, float a, float b) {
    float lo = a < b ? a : b;
    float hi = a < b ? b : a;
    return value < lo ? lo : (value > hi ? hi : value);
}

unsigned long gxNextPOT(unsigned long x) {
    // Smears the top set bit downwards, then adds one. The decrement keeps a power of two
    // unchanged: 8 becomes 7, then 8, while 5 becomes 4, 7, then 8. Zero wraps round and comes
    // back as 0.
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return (x + 1) & 0xffffffffUL;
}

}  // namespace gx
