#pragma once
// Draws all its sprites (children and their children) from one texture atlas
// with one texture bind and one draw call.

#include "engine/GxNode.h"
#include "engine/GxSprite.h"

namespace gx {

class GxTextureAtlas;

constexpr unsigned int kDefaultSpriteBatchCapacity = 29;

class GxSpriteBatchNode : public GxNode, public GxTextureProtocol {
  public:
    GxSpriteBatchNode() = default;
    ~GxSpriteBatchNode() override;

    // Null when the image cannot be loaded.
    static GxSpriteBatchNode* create(const char* fileImage,
                                     unsigned int capacity = kDefaultSpriteBatchCapacity);
    static GxSpriteBatchNode* createWithTexture(
        GxTexture2D* texture, unsigned int capacity = kDefaultSpriteBatchCapacity);
    bool init() override;
    bool initWithTexture(GxTexture2D* texture, unsigned int capacity);
    bool initWithFile(const char* fileImage, unsigned int capacity);

    GxTexture2D* getTexture() override;
    void setTexture(GxTexture2D* texture) override;
    void setBlendFunc(gxBlendFunc blendFunc) override { m_blendFunc = blendFunc; }
    gxBlendFunc getBlendFunc() override { return m_blendFunc; }

    GxTextureAtlas* getTextureAtlas() const { return m_pobTextureAtlas; }
    GxArray* getDescendants() const { return m_pobDescendants; }

    void visit() override;
    void draw() override;
    void addChild(GxNode* child) override;
    void addChild(GxNode* child, int zOrder) override;
    void addChild(GxNode* child, int zOrder, int tag) override;
    void reorderChild(GxNode* child, int zOrder) override;
    void removeChild(GxNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;

    // Takes the sprite (and its children) into the atlas; false (nothing
    // added) when the atlas cannot grow to hold them all.
    bool appendChild(GxSprite* sprite);
    void removeSpriteFromAtlas(GxSprite* sprite);
    void reorderBatch(bool reorder) { m_bReorderChildDirty = reorder; }

  protected:
    void updateBlendFunc();
    void updateAtlasIndex(GxSprite* sprite, int* curIndex);
    void swap(int oldIndex, int newIndex);
    void appendSubtree(GxSprite* sprite);
    void dropDescendants();

    GxTextureAtlas* m_pobTextureAtlas = nullptr;
    gxBlendFunc m_blendFunc = {1, 0x0303};
    GxArray* m_pobDescendants = nullptr;
};

}  // namespace gx
