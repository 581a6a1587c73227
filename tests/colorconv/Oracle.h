#pragma once
// Colours in double precision for oracle tests: BT.601 studio range, the
// converter's 16.16 matrices taken as exact reals.

#include <cmath>

namespace cctest {

inline int ClampByte(double v) {
    long r = std::lround(v);
    return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}
inline void ToRgb(int y, int u, int v, int* r, int* g, int* b) {
    *r = ClampByte((76605.0 * y + 105048.0 * v - 14671780) / 65536);
    *g = ClampByte((76605.0 * y - 53510.0 * v - 25788.0 * u + 8924535) / 65536);
    *b = ClampByte((76605.0 * y + 132796.0 * u - 18223517) / 65536);
}
inline double ToY(int r, int g, int b) {
    return 16 + (16763.0 * r + 32910.0 * g + 6391.0 * b) / 65536;
}
inline double ToU(int r, int g, int b) {
    return 128 + (-9676.0 * r - 18999.0 * g + 28672.0 * b) / 65536;
}
inline double ToV(int r, int g, int b) {
    return 128 + (28672.0 * r - 24012.0 * g - 4663.0 * b) / 65536;
}

}  // namespace cctest
