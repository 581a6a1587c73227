/*
 * Renders a string into a texture and shows that texture as a sprite. Initialisation stores font,
 * size, box and alignment first and then goes through setString, which renders by way of
 * updateTexture; a later change of text takes the same path.
 */
#include "engine/GxLabelTTF.h"

#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxShaderCache.h"

namespace gx {

GxLabelTTF* GxLabelTTF::create(const char* string, const char* fontName, float fontSize) {
    return create(string, fontName, fontSize, GxSizeZero, kGxTextAlignmentCenter,
                  kGxVerticalTextAlignmentTop);
}

GxLabelTTF* GxLabelTTF::create(const char* string, const char* fontName, float fontSize,
                               const GxSize& dimensions, GxTextAlignment hAlignment,
                               GxVerticalTextAlignment vAlignment) {
    auto* label = new GxLabelTTF();
    if (label->initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

bool GxLabelTTF::init() {
    return initWithString("", "Helvetica", 12, GxSizeZero, kGxTextAlignmentLeft,
                          kGxVerticalTextAlignmentTop);
}

bool GxLabelTTF::initWithString(const char* string, const char* fontName, float fontSize,
                                const GxSize& dimensions, GxTextAlignment hAlignment,
                                GxVerticalTextAlignment vAlignment) {
    // The qualified call matters: a virtual init() would land in this class's init(), which calls
    // initWithString again without end.
    if (!GxSprite::init()) return false;
    setShaderProgram(
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor));
    m_tDimensions = dimensions;
    m_hAlignment = hAlignment;
    m_vAlignment = vAlignment;
    m_pFontName = fontName ? fontName : "";
    m_fFontSize = fontSize;
    // Comes last because rendering reads the font and layout fields set above. On a new label an
    // empty text equals the initial m_string, so nothing is rendered for it.
    setString(string);
    return true;
}

void GxLabelTTF::setString(const char* label) {
    const std::string text = label ? label : "";
    if (text == m_string) return;
    m_string = text;
    updateTexture();
}

void GxLabelTTF::updateTexture() {
    // Font size and box are kept in points and rendered in pixels: size 12 at a scale factor of 2
    // renders at 24.
    const float scale = GxDirector::sharedDirector()->getContentScaleFactor();
    auto* texture = new GxTexture2D();
    // A text that cannot be rendered leaves an empty texture, as before.
    texture->initWithString(m_string.c_str(), getFontName(), m_fFontSize * scale,
                            GxSize(m_tDimensions.width * scale, m_tDimensions.height * scale),
                            m_hAlignment, m_vAlignment);
    setTexture(texture);
    // Drops the reference from new; from here the sprite's own hold keeps the texture alive for
    // the size read below.
    texture->release();
    const GxSize size = texture->getContentSize();
    setTextureRect(GxRect(0, 0, size.width, size.height));
}

}  // namespace gx
