/*
 * Builds and copies frames that describe one region of a texture. Both init methods pass their
 * pixel measurements through setPixelValues, which also stores them divided by the director's
 * content scale. A frame either holds a reference to a texture or knows just a file name, in which
 * case getTexture asks the texture cache on demand.
 */
#include "engine/GxSpriteFrame.h"

#include "engine/GxDirector.h"
#include "engine/GxMacros.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"

namespace gx {

GxSpriteFrame::~GxSpriteFrame() {
    GX_SAFE_RELEASE(m_pobTexture);
}

GxSpriteFrame* GxSpriteFrame::createWithTexture(GxTexture2D* texture, const GxRect& rect,
                                                bool rotated, const GxPoint& offset,
                                                const GxSize& originalSize) {
    GxSpriteFrame* f = new GxSpriteFrame();
    f->initWithTexture(texture, rect, rotated, offset, originalSize);
    f->autorelease();
    return f;
}

// The scaled values are fixed at the moment of this call: at scale 2 a rectangle 64 wide gives a
// width of 32, and a later change of scale does not reach it.
void GxSpriteFrame::setPixelValues(const GxRect& rect, bool rotated, const GxPoint& offset,
                                   const GxSize& originalSize) {
    float scale = GxDirector::sharedDirector()->getContentScaleFactor();
    m_obRectInPixels = rect;
    m_obRect = GxRect(rect.origin.x / scale, rect.origin.y / scale, rect.size.width / scale,
                      rect.size.height / scale);
    m_obOffsetInPixels = offset;
    m_obOffset = GxPoint(offset.x / scale, offset.y / scale);
    m_obOriginalSizeInPixels = originalSize;
    m_obOriginalSize = GxSize(originalSize.width / scale, originalSize.height / scale);
    m_bRotated = rotated;
}

bool GxSpriteFrame::initWithTexture(GxTexture2D* texture, const GxRect& rect, bool rotated,
                                    const GxPoint& offset, const GxSize& originalSize) {
    // Retaining first keeps the texture alive when the frame is initialised again with the one it
    // already holds.
    GX_SAFE_RETAIN(texture);
    GX_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
    setPixelValues(rect, rotated, offset, originalSize);
    return true;
}

bool GxSpriteFrame::initWithTextureFilename(const char* filename, const GxRect& rect, bool rotated,
                                            const GxPoint& offset, const GxSize& originalSize) {
    GX_SAFE_RELEASE_NULL(m_pobTexture);
    m_strTextureFilename = filename ? filename : "";
    setPixelValues(rect, rotated, offset, originalSize);
    return true;
}

GxObject* GxSpriteFrame::copyWithZone(GxZone*) {
    GxSpriteFrame* copy = new GxSpriteFrame();
    // Pixel values are passed on because setPixelValues divides by the scale again.
    copy->initWithTextureFilename(m_strTextureFilename.c_str(), m_obRectInPixels, m_bRotated,
                                  m_obOffsetInPixels, m_obOriginalSizeInPixels);
    copy->setTexture(m_pobTexture);
    // The caller owns the reference from new, as nothing here autoreleases the copy.
    return copy;
}

void GxSpriteFrame::setTexture(GxTexture2D* texture) {
    if (m_pobTexture == texture) return;
    GX_SAFE_RETAIN(texture);
    GX_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
}

GxTexture2D* GxSpriteFrame::getTexture() {
    if (m_pobTexture) return m_pobTexture;
    if (!m_strTextureFilename.empty()) {
        // The result is not stored, so the frame takes no reference and the next call asks the
        // cache again.
        return GxTextureCache::sharedTextureCache()->addImage(m_strTextureFilename.c_str());
    }
    return nullptr;
}

}  // namespace gx
