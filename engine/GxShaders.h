#pragma once
// Sources of the eight built-in programs. Every vertex shader receives the
// uniform block (GX_MVPMatrix and the rest) ahead of its own text.

namespace gx {

extern const char* gxPositionTextureColor_vert;
extern const char* gxPositionTextureColor_frag;
extern const char* gxPositionTextureColorAlphaTest_frag;
extern const char* gxPositionColor_vert;
extern const char* gxPositionColor_frag;
extern const char* gxPositionTexture_vert;
extern const char* gxPositionTexture_frag;
extern const char* gxPositionTexture_uColor_vert;
extern const char* gxPositionTexture_uColor_frag;
extern const char* gxPositionTextureA8Color_vert;
extern const char* gxPositionTextureA8Color_frag;
extern const char* gxPosition_uColor_vert;
extern const char* gxPosition_uColor_frag;
extern const char* gxPositionColorLengthTexture_vert;
extern const char* gxPositionColorLengthTexture_frag;

}  // namespace gx
