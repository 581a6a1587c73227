/*
 * Declares the sprite's state and the interface through which a batch node works on it. The node
 * assigns the batch pointer and the atlas index, reads the quad, and asks for updateTransform()
 * before drawing. Two groups of state must stay in step: the rectangle, offset and flips that give
 * the quad its shape, and the index, dirty flags and batch transform that tie it to an atlas slot.
 */
#pragma once
// A node showing a rectangle of a texture, drawn alone or as one quad of a
// batch node's texture atlas.

#include <string>

#include "engine/GxNode.h"
#include "engine/GxTypes.h"

namespace gx {

class GxSpriteBatchNode;
class GxSpriteFrame;
class GxTexture2D;
class GxTextureAtlas;

// Common access to texture and blending. Both are set separately, and a sprite's setTexture may
// replace a blend function chosen earlier, so a custom one belongs after it.
class GxTextureProtocol {
  public:
    virtual ~GxTextureProtocol() = default;
    virtual void setBlendFunc(gxBlendFunc blendFunc) = 0;
    virtual gxBlendFunc getBlendFunc() = 0;
    virtual GxTexture2D* getTexture() = 0;
    virtual void setTexture(GxTexture2D* texture) = 0;
};

// Marks a sprite without an atlas slot. As the largest unsigned value it fails the
// index-below-count test in the batch node's removal code.
constexpr unsigned int GxSpriteIndexNotInitialized = 0xffffffffu;

class GxSprite : public GxNodeRGBA, public GxTextureProtocol {
  public:
    GxSprite() = default;
    ~GxSprite() override;

    static GxSprite* create();
    static GxSprite* create(const char* fileName);
    static GxSprite* createWithTexture(GxTexture2D* texture);
    static GxSprite* createWithTexture(GxTexture2D* texture, const GxRect& rect);
    static GxSprite* createWithSpriteFrame(GxSpriteFrame* frame);
    static GxSprite* createWithSpriteFrameName(const char* name);

    bool init() override;
    virtual bool initWithTexture(GxTexture2D* texture);
    virtual bool initWithTexture(GxTexture2D* texture, const GxRect& rect);
    virtual bool initWithTexture(GxTexture2D* texture, const GxRect& rect, bool rotated);
    virtual bool initWithSpriteFrame(GxSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const char* name);
    virtual bool initWithFile(const char* name);
    virtual bool initWithFile(const char* name, const GxRect& rect);

    void setTexture(GxTexture2D* texture) override;
    GxTexture2D* getTexture() override { return m_pobTexture; }
    // Stored for draw(); a batched sprite is blended with the batch node's function instead.
    void setBlendFunc(gxBlendFunc blendFunc) override { m_sBlendFunc = blendFunc; }
    gxBlendFunc getBlendFunc() override { return m_sBlendFunc; }
    virtual GxSpriteBatchNode* getBatchNode() { return m_pobBatchNode; }
    virtual void setBatchNode(GxSpriteBatchNode* batchNode);
    virtual void setTextureRect(const GxRect& rect);
    virtual void setTextureRect(const GxRect& rect, bool rotated, const GxSize& untrimmedSize);
    // A hook for subclasses: setTextureRect calls it before it works out offset and corners, which
    // use m_obRect rather than the argument.
    virtual void setVertexRect(const GxRect& rect) { m_obRect = rect; }
    virtual void setDisplayFrame(GxSpriteFrame* frame);
    virtual bool isFrameDisplayed(GxSpriteFrame* frame);
    virtual GxSpriteFrame* displayFrame();
    virtual void setDisplayFrameWithAnimationName(const char* animationName, int frameIndex);
    virtual bool isDirty() { return m_bDirty; }
    virtual void setDirty(bool dirty) { m_bDirty = dirty; }
    virtual void setTextureCoords(GxRect rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);

    void draw() override;
    void updateTransform() override;
    void addChild(GxNode* child) override;
    void addChild(GxNode* child, int zOrder) override;
    void addChild(GxNode* child, int zOrder, int tag) override;
    void reorderChild(GxNode* child, int zOrder) override;
    void removeChild(GxNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;
    void setPosition(const GxPoint& pos) override;
    void setRotation(float rotation) override;
    void setRotationX(float rotationX) override;
    void setRotationY(float rotationY) override;
    void setSkewX(float sx) override;
    void setSkewY(float sy) override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setVertexZ(float vertexZ) override;
    void setAnchorPoint(const GxPoint& anchor) override;
    void ignoreAnchorPointForPosition(bool value) override;
    void setVisible(bool visible) override;
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const gxColor3B& color) override;
    void updateDisplayedColor(const gxColor3B& parentColor) override;
    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() override { return m_bOpacityModifyRGB; }

    const gxV3F_C4B_T2F_Quad& getQuad() const { return m_sQuad; }
    unsigned int getAtlasIndex() const { return m_uAtlasIndex; }
    // Changes the number alone and moves no quad. The caller must keep the index, the quad's slot
    // and the batch node's descendant list in agreement.
    void setAtlasIndex(unsigned int index) { m_uAtlasIndex = index; }
    GxTextureAtlas* getTextureAtlas() const { return m_pobTextureAtlas; }
    // Stores the pointer without retaining it, so the atlas must outlive the sprite's time in the
    // batch.
    void setTextureAtlas(GxTextureAtlas* atlas) { m_pobTextureAtlas = atlas; }
    const GxRect& getTextureRect() const { return m_obRect; }
    bool isTextureRectRotated() const { return m_bRectRotated; }
    const GxPoint& getOffsetPosition() const { return m_obOffsetPosition; }

  protected:
    void updateColor();
    void setDirtyIfBatched();

    // Null outside a batch; set and cleared through setBatchNode.
    GxTextureAtlas* m_pobTextureAtlas = nullptr;
    unsigned int m_uAtlasIndex = GxSpriteIndexNotInitialized;
    GxSpriteBatchNode* m_pobBatchNode = nullptr;
    // The quad in the atlas no longer matches this sprite; updateTransform clears it.
    bool m_bDirty = false;
    // The sprite and its descendants have already been marked, so further setters can skip the
    // walk.
    bool m_bRecursiveDirty = false;
    // Spares childless sprites the walk over children. It is set on adding a child and cleared
    // when the children are removed together.
    bool m_bHasChildren = false;
    // The result of the last dirty update, read by child sprites to hide along with their parent.
    bool m_bShouldBeHidden = false;
    // Maps the sprite's own space to the batch node's space; child sprites multiply their
    // transform onto it.
    GxAffineTransform m_transformToBatch = GxAffineTransformIdentity;
    gxBlendFunc m_sBlendFunc = {1, 0x0303};
    GxTexture2D* m_pobTexture = nullptr;
    // The shown part of the texture, before the content scale factor is applied. Its width and
    // height are those of the upright image even when m_bRectRotated is set.
    GxRect m_obRect;
    bool m_bRectRotated = false;
    // Lower left corner of the quad inside the content rectangle, derived in setTextureRect.
    GxPoint m_obOffsetPosition;
    // Distance of the trimmed image's centre from the untrimmed centre, kept without flips so that
    // it can be mirrored afresh each time.
    GxPoint m_obUnflippedOffsetPositionFromCenter;
    // Corners are in the sprite's own space outside a batch and in batch space after
    // updateTransform.
    gxV3F_C4B_T2F_Quad m_sQuad = {};
    // Whether updateColor scales the colour channels by opacity, as premultiplied textures need.
    bool m_bOpacityModifyRGB = false;
    bool m_bFlipX = false;
    bool m_bFlipY = false;
};

}  // namespace gx
