#pragma once
// Plain value types shared by drawing code: colours, vertices, quads, blend.

#include <cstdint>

namespace gx {

struct gxColor3B {
    uint8_t r, g, b;
};

struct gxColor4B {
    uint8_t r, g, b, a;
};

struct gxColor4F {
    float r, g, b, a;
};

inline gxColor3B gxc3(uint8_t r, uint8_t g, uint8_t b) {
    return gxColor3B{r, g, b};
}
inline gxColor4B gxc4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return gxColor4B{r, g, b, a};
}
inline bool gxc3BEqual(const gxColor3B& a, const gxColor3B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

constexpr gxColor3B gxWHITE = {255, 255, 255};
constexpr gxColor3B gxBLACK = {0, 0, 0};

struct gxVertex2F {
    float x, y;
};

struct gxVertex3F {
    float x, y, z;
};

struct gxTex2F {
    float u, v;
};

// One vertex of a textured quad: position, colour, texture coordinates.
struct gxV3F_C4B_T2F {
    gxVertex3F vertices;
    gxColor4B colors;
    gxTex2F texCoords;
};

// Four vertices in the order top-left, bottom-left, top-right, bottom-right.
struct gxV3F_C4B_T2F_Quad {
    gxV3F_C4B_T2F tl;
    gxV3F_C4B_T2F bl;
    gxV3F_C4B_T2F tr;
    gxV3F_C4B_T2F br;
};

struct gxBlendFunc {
    unsigned int src;
    unsigned int dst;
};

}  // namespace gx
