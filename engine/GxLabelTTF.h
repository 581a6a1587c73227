#pragma once
// A sprite showing a text rendered with a platform font into its texture.

#include <string>

#include "engine/GxSprite.h"
#include "engine/GxTexture2D.h"

namespace gx {

class GxLabelProtocol {
  public:
    virtual ~GxLabelProtocol() = default;
    virtual void setString(const char* label) = 0;
    virtual const char* getString() = 0;
};

class GxLabelTTF : public GxSprite, public GxLabelProtocol {
  public:
    GxLabelTTF() = default;
    ~GxLabelTTF() override = default;

    // Centred, top-aligned, as large as the text needs.
    static GxLabelTTF* create(const char* string, const char* fontName, float fontSize);
    static GxLabelTTF* create(const char* string, const char* fontName, float fontSize,
                              const GxSize& dimensions, GxTextAlignment hAlignment,
                              GxVerticalTextAlignment vAlignment = kGxVerticalTextAlignmentTop);

    bool init() override;
    bool initWithString(const char* string, const char* fontName, float fontSize,
                        const GxSize& dimensions, GxTextAlignment hAlignment,
                        GxVerticalTextAlignment vAlignment);

    // Renders again only when the text changes.
    void setString(const char* label) override;
    const char* getString() override { return m_string.c_str(); }

    const GxSize& getDimensions() const { return m_tDimensions; }
    GxTextAlignment getHorizontalAlignment() const { return m_hAlignment; }
    GxVerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }
    const char* getFontName() const { return m_pFontName.empty() ? nullptr : m_pFontName.c_str(); }
    float getFontSize() const { return m_fFontSize; }

  private:
    void updateTexture();

    GxSize m_tDimensions;  // points; zero: as large as the text needs
    GxTextAlignment m_hAlignment = kGxTextAlignmentCenter;
    GxVerticalTextAlignment m_vAlignment = kGxVerticalTextAlignmentTop;
    std::string m_pFontName;
    float m_fFontSize = 0.0f;
    std::string m_string;
};

}  // namespace gx
