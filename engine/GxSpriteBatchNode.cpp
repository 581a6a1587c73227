/*
 * Draws many sprites that share one texture with a single drawQuads call. The node keeps an atlas
 * of quads and a flat list of descendants, where position i in both belongs to the sprite whose
 * atlas index is i. Adding a sprite appends its subtree at the end of both; the next visit() sorts
 * the children and swaps entries until atlas order equals drawing order. draw() then lets dirty
 * sprites rewrite their quads before the atlas goes to GL. Removal closes the gap in both lists
 * and lowers the later indices.
 */
#include "engine/GxSpriteBatchNode.h"

#include <algorithm>

#include <GLES2/gl2.h>

#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxGrid.h"
#include "engine/GxMacros.h"
#include "engine/GxShaderCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureAtlas.h"
#include "engine/GxTextureCache.h"
#include "engine/gxGLStateCache.h"
#include "engine/math/GLMatrix.h"

namespace gx {

GxSpriteBatchNode::~GxSpriteBatchNode() {
    GX_SAFE_RELEASE(m_pobTextureAtlas);
    GX_SAFE_RELEASE(m_pobDescendants);
}

// A null texture gives null, so a failed image load in create() ends here as well.
GxSpriteBatchNode* GxSpriteBatchNode::createWithTexture(GxTexture2D* texture,
                                                        unsigned int capacity) {
    if (!texture) return nullptr;
    GxSpriteBatchNode* b = new GxSpriteBatchNode();
    b->initWithTexture(texture, capacity);
    b->autorelease();
    return b;
}

GxSpriteBatchNode* GxSpriteBatchNode::create(const char* fileImage, unsigned int capacity) {
    // Without its image a batch node could neither choose its blending nor draw.
    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(fileImage);
    return createWithTexture(texture, capacity);
}

bool GxSpriteBatchNode::initWithFile(const char* fileImage, unsigned int capacity) {
    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(fileImage);
    return texture && initWithTexture(texture, capacity);
}

// Can be called again: the former atlas, child list and descendant list are released before new
// ones replace them.
bool GxSpriteBatchNode::initWithTexture(GxTexture2D* texture, unsigned int capacity) {
    // Must be set before updateBlendFunc, which changes the value just for textures without
    // premultiplied alpha and otherwise leaves this one.
    m_blendFunc = gxBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    GX_SAFE_RELEASE(m_pobTextureAtlas);
    m_pobTextureAtlas = new GxTextureAtlas();
    // Zero asks for the default, and larger requests are cut to the atlas limit. The same number
    // sizes both lists.
    if (capacity == 0) capacity = kDefaultSpriteBatchCapacity;
    capacity = std::min(capacity, GxTextureAtlas::kMaxQuads);
    m_pobTextureAtlas->initWithTexture(texture, capacity);
    updateBlendFunc();
    GX_SAFE_RELEASE(m_pChildren);
    m_pChildren = new GxArray();
    m_pChildren->initWithCapacity(capacity);
    GX_SAFE_RELEASE(m_pobDescendants);
    m_pobDescendants = new GxArray();
    m_pobDescendants->initWithCapacity(capacity);
    setShaderProgram(
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor));
    return true;
}

// Starts with an empty texture object instead of null, so the atlas has a texture before a real
// one is set.
bool GxSpriteBatchNode::init() {
    GxTexture2D* texture = new GxTexture2D();
    texture->autorelease();
    return initWithTexture(texture, kDefaultSpriteBatchCapacity);
}

GxTexture2D* GxSpriteBatchNode::getTexture() {
    return m_pobTextureAtlas->getTexture();
}

void GxSpriteBatchNode::setTexture(GxTexture2D* texture) {
    m_pobTextureAtlas->setTexture(texture);
    updateBlendFunc();
}

void GxSpriteBatchNode::updateBlendFunc() {
    GxTexture2D* t = m_pobTextureAtlas->getTexture();
    if (!t || !t->hasPremultipliedAlpha()) {
        m_blendFunc = gxBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    }
}

// Replaces the usual walk over children: they are not visited themselves but drawn through the
// atlas. Sorting must precede draw(), because it settles the slots into which updateTransform
// writes.
void GxSpriteBatchNode::visit() {
    if (!m_bVisible) return;
    mxGLPushMatrix();
    if (m_pGrid && m_pGrid->isActive()) {
        m_pGrid->beforeDraw();
        transformAncestors();
    }
    sortAllChildren();
    transform();
    draw();
    if (m_pGrid && m_pGrid->isActive()) m_pGrid->afterDraw(this);
    mxGLPopMatrix();
    setOrderOfArrival(0);
}

void GxSpriteBatchNode::addChild(GxNode* child) {
    addChild(child, child->getZOrder(), child->getTag());
}

void GxSpriteBatchNode::addChild(GxNode* child, int zOrder) {
    addChild(child, zOrder, child->getTag());
}

// The child must be a GxSprite, as the cast is unchecked. It enters the atlas first, so a refusal
// leaves the tree untouched.
void GxSpriteBatchNode::addChild(GxNode* child, int zOrder, int tag) {
    GxSprite* sprite = static_cast<GxSprite*>(child);
    // A sprite the atlas has no room for is refused, not written past the atlas.
    if (!appendChild(sprite)) return;
    GxNode::addChild(child, zOrder, tag);
}

void GxSpriteBatchNode::reorderChild(GxNode* child, int zOrder) {
    if (zOrder == child->getZOrder()) return;
    GxNode::reorderChild(child, zOrder);
}

void GxSpriteBatchNode::removeChild(GxNode* child, bool cleanup) {
    if (!child) return;
    GxSprite* sprite = static_cast<GxSprite*>(child);
    // Runs while the sprite is still a child, and takes its descendants out of the atlas too.
    removeSpriteFromAtlas(sprite);
    GxNode::removeChild(sprite, cleanup);
}

void GxSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    GxObject* obj = nullptr;
    // Descendants at all depths are detached first, while the list still names them. The atlas can
    // then be emptied without a sprite keeping an index into it.
    GXARRAY_FOREACH(m_pobDescendants, obj) {
        static_cast<GxSprite*>(obj)->setBatchNode(nullptr);
    }
    GxNode::removeAllChildrenWithCleanup(cleanup);
    m_pobDescendants->removeAllObjects();
    m_pobTextureAtlas->removeAllQuads();
}

// Sorts the direct children in place by z order and then by arrival, with the same insertion sort
// as a sprite uses. A clean flag means that the atlas order is already right.
void GxSpriteBatchNode::sortAllChildren() {
    if (!m_bReorderChildDirty) return;
    unsigned int length = m_pChildren->count();
    GxObject** x = m_pChildren->data->arr;
    for (unsigned int i = 1; i < length; ++i) {
        GxNode* tempItem = static_cast<GxNode*>(x[i]);
        int j = static_cast<int>(i) - 1;
        while (j >= 0) {
            GxNode* nj = static_cast<GxNode*>(x[j]);
            if (tempItem->getZOrder() < nj->getZOrder() ||
                (tempItem->getZOrder() == nj->getZOrder() &&
                 tempItem->getOrderOfArrival() < nj->getOrderOfArrival())) {
                x[j + 1] = x[j];
                --j;
            } else {
                break;
            }
        }
        x[j + 1] = tempItem;
    }
    if (length > 0) {
        GxObject* obj = nullptr;
        // The children's own lists must be sorted before indices are handed out, since
        // updateAtlasIndex relies on their order.
        GXARRAY_FOREACH(m_pChildren, obj) {
            static_cast<GxNode*>(obj)->sortAllChildren();
        }
        // One running counter passes through the whole tree, so the sprites receive consecutive
        // slots in drawing order.
        int index = 0;
        GXARRAY_FOREACH(m_pChildren, obj) {
            updateAtlasIndex(static_cast<GxSprite*>(obj), &index);
        }
    }
    m_bReorderChildDirty = false;
}

// Numbers a subtree back to front: children with negative z, the sprite itself, then the other
// children. With children at z -1 and 2 and the counter at 0, the first child gets 0, the sprite 1
// and the second child 2.
void GxSpriteBatchNode::updateAtlasIndex(GxSprite* sprite, int* curIndex) {
    // Children dropped by a failed atlas growth hold no quad.
    if (sprite->getBatchNode() != this) return;
    // Gives the sprite the next slot and, if it was elsewhere, trades places with the sprite
    // there. Arrival order can be reset to 0, because the sort leaves equal items in their present
    // order.
    auto takePlace = [&](GxSprite* s) {
        unsigned int oldIndex = s->getAtlasIndex();
        s->setAtlasIndex(static_cast<unsigned int>(*curIndex));
        s->setOrderOfArrival(0);
        if (oldIndex != static_cast<unsigned int>(*curIndex)) {
            swap(static_cast<int>(oldIndex), *curIndex);
        }
        (*curIndex)++;
    };
    GxArray* children = sprite->getChildren();
    unsigned int count = children ? children->count() : 0;
    if (count == 0) {
        takePlace(sprite);
        return;
    }
    // True while the sprite itself has no place yet.
    bool needNewIndex = true;
    // The children are sorted, so a first child at z 0 or above means that none lies behind the
    // sprite.
    if (static_cast<GxSprite*>(children->objectAtIndex(0))->getZOrder() >= 0) {
        takePlace(sprite);
        needNewIndex = false;
    }
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(children, obj) {
        GxSprite* child = static_cast<GxSprite*>(obj);
        if (needNewIndex && child->getZOrder() >= 0) {
            takePlace(sprite);
            needNewIndex = false;
        }
        updateAtlasIndex(child, curIndex);
    }
    // The children all had negative z, so the sprite is drawn last, in front of them.
    if (needNewIndex) takePlace(sprite);
}

// Exchanges two entries in the descendant list and their quads together, which keeps both in step.
// The displaced sprite gets oldIndex here, while takePlace has already set the index of the moving
// one. Indices outside either list are ignored.
void GxSpriteBatchNode::swap(int oldIndex, int newIndex) {
    const unsigned int count =
        std::min(m_pobDescendants->count(), m_pobTextureAtlas->getTotalQuads());
    if (oldIndex < 0 || newIndex < 0 || static_cast<unsigned int>(oldIndex) >= count ||
        static_cast<unsigned int>(newIndex) >= count)
        return;
    GxObject** x = m_pobDescendants->data->arr;
    gxV3F_C4B_T2F_Quad* quads = m_pobTextureAtlas->getQuads();
    GxObject* tempItem = x[oldIndex];
    gxV3F_C4B_T2F_Quad tempQuad = quads[oldIndex];
    static_cast<GxSprite*>(x[newIndex])->setAtlasIndex(static_cast<unsigned int>(oldIndex));
    x[oldIndex] = x[newIndex];
    quads[oldIndex] = quads[newIndex];
    x[newIndex] = tempItem;
    quads[newIndex] = tempQuad;
}

void GxSpriteBatchNode::draw() {
    if (m_pobTextureAtlas->getTotalQuads() == 0) return;
    gxGLEnable(static_cast<gxGLServerState>(m_eGLServerState));
    GxGLProgram* program = getShaderProgram();
    program->use();
    program->setUniformsForBuiltins();
    GxObject* obj = nullptr;
    // Dirty sprites write their quads into the atlas now, so this has to finish before drawQuads.
    GXARRAY_FOREACH(m_pChildren, obj) {
        static_cast<GxSprite*>(obj)->updateTransform();
    }
    gxGLBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    m_pobTextureAtlas->drawQuads();
}

namespace {

// The sprite and all its descendants: each takes one quad.
unsigned int BatchSubtreeQuads(GxSprite* sprite) {
    // Starts at one for the sprite itself. A sprite with two children, one of which has a child of
    // its own, counts 4.
    unsigned int n = 1;
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(sprite->getChildren(), obj) {
        n += BatchSubtreeQuads(static_cast<GxSprite*>(obj));
    }
    return n;
}

}  // namespace

// Returns false without taking in the sprite when the limit would be passed or the atlas cannot
// grow. Callers must then leave it out of the tree.
bool GxSpriteBatchNode::appendChild(GxSprite* sprite) {
    // Room for the whole subtree first: a sprite taken in while one of its
    // children was refused would leave that child without an atlas index.
    const unsigned long long needed =
        static_cast<unsigned long long>(m_pobTextureAtlas->getTotalQuads()) +
        BatchSubtreeQuads(sprite);
    if (needed > GxTextureAtlas::kMaxQuads) return false;
    if (needed > m_pobTextureAtlas->getCapacity()) {
        // Grows by about a third, so that adding sprites singly does not resize each time:
        // capacity 29 gives 30 * 4 / 3 = 40. A larger subtree raises this to what it needs, and
        // the limit caps it. The ull suffix keeps the product from overflowing 32 bits.
        unsigned long long quantity = (m_pobTextureAtlas->getCapacity() + 1ull) * 4 / 3;
        if (quantity < needed) quantity = needed;
        if (quantity > GxTextureAtlas::kMaxQuads) quantity = GxTextureAtlas::kMaxQuads;
        if (!m_pobTextureAtlas->resizeCapacity(static_cast<unsigned int>(quantity))) {
            dropDescendants();
            return false;
        }
    }
    appendSubtree(sprite);
    return true;
}

void GxSpriteBatchNode::dropDescendants() {
    // A failed growth empties the atlas: the sprites it held leave batch mode
    // (they stay children, drawn by nobody), so no atlas index outlives its quad.
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(m_pobDescendants, obj) {
        static_cast<GxSprite*>(obj)->setBatchNode(nullptr);
    }
    m_pobDescendants->removeAllObjects();
    m_pobTextureAtlas->removeAllQuads();
}

// Appends the sprite and then its children, so parents precede children until the next sort. The
// order flag set here requests that sort.
void GxSpriteBatchNode::appendSubtree(GxSprite* sprite) {
    m_bReorderChildDirty = true;
    // Comes before the index is set, as the sprite needs its atlas pointer for later updates. The
    // dirty mark below makes updateTransform replace the corners, which are still in the sprite's
    // own space.
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    m_pobDescendants->addObject(sprite);
    // The sprite was just added at the end, so its list position is also the next free quad
    // position.
    unsigned int index = m_pobDescendants->count() - 1;
    sprite->setAtlasIndex(index);
    gxV3F_C4B_T2F_Quad quad = sprite->getQuad();
    m_pobTextureAtlas->insertQuad(&quad, index);
    GxArray* children = sprite->getChildren();
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(children, obj) {
        appendSubtree(static_cast<GxSprite*>(obj));
    }
}

void GxSpriteBatchNode::removeSpriteFromAtlas(GxSprite* sprite) {
    // The quad must go first, because setBatchNode(nullptr) wipes the index that finds it. A
    // sprite without a slot fails this test and removes no quad.
    if (sprite->getAtlasIndex() < m_pobTextureAtlas->getTotalQuads()) {
        m_pobTextureAtlas->removeQuadAtIndex(sprite->getAtlasIndex());
    }
    sprite->setBatchNode(nullptr);
    unsigned int index = m_pobDescendants->indexOfObject(sprite);
    if (index != GX_INVALID_INDEX) {
        m_pobDescendants->removeObjectAtIndex(index);
        unsigned int count = m_pobDescendants->count();
        // The sprites behind the gap move down by one, as their quads did. After removing index 2
        // of 5, the former 3 and 4 become 2 and 3.
        for (; index < count; ++index) {
            GxSprite* s = static_cast<GxSprite*>(m_pobDescendants->objectAtIndex(index));
            s->setAtlasIndex(s->getAtlasIndex() - 1);
        }
    }
    GxArray* children = sprite->getChildren();
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(children, obj) {
        // Descendants hold quads of their own, so they leave in turn, using indices already
        // lowered by the removals before them.
        removeSpriteFromAtlas(static_cast<GxSprite*>(obj));
    }
}

}  // namespace gx
