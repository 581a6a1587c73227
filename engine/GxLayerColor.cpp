/*
 * Draws a rectangle of the layer's content size in one colour, as a four-vertex triangle strip.
 * Size changes write the vertex array and colour changes write the colour array, so draw only
 * hands both arrays to GL. The create and init variants lead to the initWithColor that takes a
 * size, which sets blending, colour, size and shader.
 */
#include <GLES2/gl2.h>

#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxLayer.h"
#include "engine/GxShaderCache.h"
#include "engine/gxGLStateCache.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

GxLayerColor::GxLayerColor() {
    // Starting value only; initWithColor replaces it with blending by source alpha, which suits
    // the unpremultiplied colours that updateColor writes.
    m_tBlendFunc = gxBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    for (int i = 0; i < 4; ++i) {
        m_pSquareVertices[i] = gxVertex2F{0, 0};
        m_pSquareColors[i] = gxColor4F{0, 0, 0, 0};
    }
}

GxLayerColor* GxLayerColor::create() {
    return gxCreateAutoreleased<GxLayerColor>();
}

GxLayerColor* GxLayerColor::create(const gxColor4B& color, float width, float height) {
    GxLayerColor* layer = new GxLayerColor();
    if (layer->initWithColor(color, width, height)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

GxLayerColor* GxLayerColor::create(const gxColor4B& color) {
    GxLayerColor* layer = new GxLayerColor();
    if (layer->initWithColor(color)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool GxLayerColor::init() {
    GxSize s = GxDirector::sharedDirector()->getWinSize();
    return initWithColor(gxColor4B{0, 0, 0, 0}, s.width, s.height);
}

bool GxLayerColor::initWithColor(const gxColor4B& color) {
    GxSize s = GxDirector::sharedDirector()->getWinSize();
    return initWithColor(color, s.width, s.height);
}

bool GxLayerColor::initWithColor(const gxColor4B& color, float w, float h) {
    // Qualified so that it does not reach this class's init(), which would call back into
    // initWithColor. It already sets the content size to the window size, through the override
    // below.
    if (!GxLayer::init()) return false;
    m_tBlendFunc = gxBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    _displayedColor.r = _realColor.r = color.r;
    _displayedColor.g = _realColor.g = color.g;
    _displayedColor.b = _realColor.b = color.b;
    // Real and displayed values start out equal. They are written directly, so updateColor has to
    // be called to carry them into the vertex colours.
    _displayedOpacity = _realOpacity = color.a;
    for (gxVertex2F& v : m_pSquareVertices) v = gxVertex2F{0, 0};
    updateColor();
    setContentSize(GxSize(w, h));
    setShaderProgram(GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionColor));
    return true;
}

void GxLayerColor::setContentSize(const GxSize& size) {
    // Strip order is lower left, lower right, upper left, upper right: 480 by 320 gives (0,0),
    // (480,0), (0,320), (480,320). The vertices are written whatever the base call does, because
    // that returns early for an unchanged size. A window-sized layer relies on this, as
    // initWithColor zeroes the vertices after the size was first set.
    m_pSquareVertices[1].x = size.width;
    m_pSquareVertices[2].y = size.height;
    m_pSquareVertices[3].x = size.width;
    m_pSquareVertices[3].y = size.height;
    GxLayer::setContentSize(size);
}

gxBlendFunc GxLayerColor::getBlendFunc() {
    return m_tBlendFunc;
}
void GxLayerColor::setBlendFunc(gxBlendFunc blendFunc) {
    m_tBlendFunc = blendFunc;
}

void GxLayerColor::updateColor() {
    for (gxColor4F& c : m_pSquareColors) {
        // Maps 0..255 to 0..1, so 255 becomes 1.0 and 51 becomes 0.2.
        c.r = _displayedColor.r / 255.0f;
        c.g = _displayedColor.g / 255.0f;
        c.b = _displayedColor.b / 255.0f;
        c.a = _displayedOpacity / 255.0f;
    }
}

void GxLayerColor::setOpacity(uint8_t opacity) {
    // The base call comes first, because updateColor reads the displayed opacity.
    GxLayerRGBA::setOpacity(opacity);
    updateColor();
}

void GxLayerColor::setColor(const gxColor3B& color) {
    GxLayerRGBA::setColor(color);
    updateColor();
}

void GxLayerColor::draw() {
    gxGLEnable(static_cast<gxGLServerState>(m_eGLServerState));
    GxGLProgram* program = getShaderProgram();
    if (!program) return;
    // The program must be current before its uniforms are set, as GL applies uniforms to the
    // program in use.
    program->use();
    program->setUniformsForBuiltins();
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_Position | kGxVertexAttribFlag_Color);
    // Stride 0 means tightly packed. The pointers refer to this object's own arrays, which GL
    // reads during DrawArrays; that holds only while no array buffer is bound.
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0,
                                  m_pSquareVertices);
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Color, 4, GL_FLOAT, GL_FALSE, 0, m_pSquareColors);
    gxGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    plat::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GxDirector::drawCounter()++;
}

}  // namespace gx
