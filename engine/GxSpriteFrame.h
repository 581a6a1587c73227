/*
 * Describes a region in two parallel sets of values, raw pixels and pixels divided by the content
 * scale. The init methods write both sets together and the geometry getters read them; the texture
 * can be swapped later without touching the geometry.
 */
#pragma once
// One region of a texture: its rectangle, whether it is stored rotated, the
// trimmed border (offset and untrimmed size), and the texture or its file.

#include <string>

#include "engine/GxGeometry.h"
#include "engine/GxObject.h"

namespace gx {

class GxTexture2D;

// An object made with new is empty until one of the init methods has run; createWithTexture does
// both and returns an autoreleased frame.
class GxSpriteFrame : public GxObject {
  public:
    GxSpriteFrame() = default;
    ~GxSpriteFrame() override;

    static GxSpriteFrame* createWithTexture(GxTexture2D* texture, const GxRect& rectInPixels,
                                            bool rotated, const GxPoint& offsetInPixels,
                                            const GxSize& originalSizeInPixels);
    bool initWithTexture(GxTexture2D* texture, const GxRect& rectInPixels, bool rotated,
                         const GxPoint& offsetInPixels, const GxSize& originalSizeInPixels);
    // Drops any texture held and keeps the name for getTexture; a null name is stored as empty
    // text.
    bool initWithTextureFilename(const char* filename, const GxRect& rectInPixels, bool rotated,
                                 const GxPoint& offsetInPixels, const GxSize& originalSizeInPixels);

    GxObject* copyWithZone(GxZone* zone) override;

    const GxRect& getRectInPixels() const { return m_obRectInPixels; }
    const GxRect& getRect() const { return m_obRect; }
    bool isRotated() const { return m_bRotated; }
    const GxPoint& getOffsetInPixels() const { return m_obOffsetInPixels; }
    const GxPoint& getOffset() const { return m_obOffset; }
    const GxSize& getOriginalSizeInPixels() const { return m_obOriginalSizeInPixels; }
    const GxSize& getOriginalSize() const { return m_obOriginalSize; }
    const std::string& getTextureFilename() const { return m_strTextureFilename; }
    GxTexture2D* getTexture();
    // Takes a reference to the new texture and gives up the old one; null leaves the frame to fall
    // back on its file name.
    void setTexture(GxTexture2D* texture);

  private:
    void setPixelValues(const GxRect& rect, bool rotated, const GxPoint& offset,
                        const GxSize& originalSize);

    GxPoint m_obOffset;
    GxSize m_obOriginalSize;
    GxRect m_obRectInPixels;
    bool m_bRotated = false;
    GxRect m_obRect;
    GxPoint m_obOffsetInPixels;
    GxSize m_obOriginalSizeInPixels;
    GxTexture2D* m_pobTexture = nullptr;
    std::string m_strTextureFilename;
};

}  // namespace gx
