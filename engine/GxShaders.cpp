/*
 * Holds the GLSL ES sources that the shader cache compiles in vertex and fragment pairs. The
 * vertex shaders use GX_MVPMatrix without declaring it, so a declaration has to be put ahead of
 * this text before compiling. Within a pair, varyings must agree in name and type or the link
 * fails.
 */
#include "engine/GxShaders.h"

namespace gx {

const char* gxPositionTextureColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;

void main()
{
    gl_Position = GX_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* gxPositionTextureColor_frag = R"(
precision lowp float;

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D GX_Texture0;

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(GX_Texture0, v_texCoord);
}
)";

// Tests the texture's alpha alone, before the vertex colour is applied. The comparison includes
// equality: with a threshold of 0.5 a texel of alpha 0.5 is discarded and one of 0.6 is drawn.
const char* gxPositionTextureColorAlphaTest_frag = R"(
precision lowp float;

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D GX_Texture0;
uniform float GX_alpha_value;

void main()
{
    vec4 texColor = texture2D(GX_Texture0, v_texCoord);
    if ( texColor.a <= GX_alpha_value )
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

const char* gxPositionColor_vert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_Position = GX_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* gxPositionColor_frag = R"(
precision lowp float;

varying vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

const char* gxPositionTexture_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying mediump vec2 v_texCoord;

void main()
{
    gl_Position = GX_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

const char* gxPositionTexture_frag = R"(
precision lowp float;

varying vec2 v_texCoord;
uniform sampler2D GX_Texture0;

void main()
{
    gl_FragColor =  texture2D(GX_Texture0, v_texCoord);
}
)";

const char* gxPositionTexture_uColor_vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying mediump vec2 v_texCoord;

void main()
{
    gl_Position = GX_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// One colour per draw call scales all four channels, alpha included, in place of a per-vertex
// colour.
const char* gxPositionTexture_uColor_frag = R"(
precision lowp float;

uniform vec4 u_color;
varying vec2 v_texCoord;
uniform sampler2D GX_Texture0;

void main()
{
    gl_FragColor =  texture2D(GX_Texture0, v_texCoord) * u_color;
}
)";

// Points at the same source text, so an edit to that shader changes this program too.
const char* gxPositionTextureA8Color_vert = gxPositionTextureColor_vert;

// Uses the texture only as a coverage mask: colour alpha 0.5 over texel alpha 0.5 gives 0.25,
// while rgb stays that of the vertex.
const char* gxPositionTextureA8Color_frag = R"(
precision lowp float;

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D GX_Texture0;

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb,
                        v_fragmentColor.a * texture2D(GX_Texture0, v_texCoord).a);
}
)";

// gl_PointSize matters only when drawing points; lines and triangles ignore it.
const char* gxPosition_uColor_vert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;

varying lowp vec4 v_fragmentColor;

void main()
{
    gl_Position = GX_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

const char* gxPosition_uColor_frag = R"(
precision lowp float;

varying vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Premultiplies the colour: (1, 0.5, 0, 0.5) becomes (0.5, 0.25, 0, 0.5).
const char* gxPositionColorLengthTexture_vert = R"(
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;

varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;

void main()
{
    v_color = vec4(a_color.rgb * a_color.a, a_color.a);
    v_texcoord = a_texcoord;
    gl_Position = GX_MVPMatrix * a_position;
}
)";

// Samples no texture; the coordinate is a distance from the centre of a unit disc. At (0.6, 0.8)
// the length is 1 and step() gives 1, so the colour is kept; at (1, 1) it is about 1.41 and the
// output is zero.
const char* gxPositionColorLengthTexture_frag = R"(
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;

void main()
{
    gl_FragColor = v_color*step(0.0, 1.0 - length(v_texcoord));
}
)";

}  // namespace gx
