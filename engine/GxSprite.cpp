/*
 * Builds and maintains one textured, coloured quad, and keeps its copy in a batch node's atlas up
 * to date when the sprite belongs to one. The init functions funnel into the three-argument
 * initWithTexture, and later changes of texture, rectangle, frame or colour rewrite parts of
 * m_sQuad. Outside a batch, the corners stay in the sprite's own space and draw() sends them to
 * GL. Inside a batch, setters mark the sprite dirty, and updateTransform() later writes corners in
 * batch space to the slot m_uAtlasIndex. A parent has to be updated before its children, because
 * they build on its m_transformToBatch.
 */
#include "engine/GxSprite.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <utility>

#include "engine/GxAnimation.h"
#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxMacros.h"
#include "engine/GxShaderCache.h"
#include "engine/GxSpriteBatchNode.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureAtlas.h"
#include "engine/GxTextureCache.h"
#include "engine/gxGLStateCache.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

namespace {
// Takes over a sprite whose init has already run, since the argument is evaluated before the call.
// Success hands it to the autorelease pool, so a caller that wants to keep it must retain it.
// Failure deletes it and gives null.
template <class T>
T* finishCreate(T* sprite, bool ok) {
    if (ok) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}
}  // namespace

// Gives back the one reference taken in setTexture. The batch node and the atlas are plain
// pointers that this class never retains, so they are not released here.
GxSprite::~GxSprite() {
    GX_SAFE_RELEASE(m_pobTexture);
}

GxSprite* GxSprite::create() {
    GxSprite* s = new GxSprite();
    return finishCreate(s, s->init());
}

GxSprite* GxSprite::create(const char* fileName) {
    GxSprite* s = new GxSprite();
    return finishCreate(s, s->initWithFile(fileName));
}

GxSprite* GxSprite::createWithTexture(GxTexture2D* texture) {
    GxSprite* s = new GxSprite();
    return finishCreate(s, s->initWithTexture(texture));
}

GxSprite* GxSprite::createWithTexture(GxTexture2D* texture, const GxRect& rect) {
    GxSprite* s = new GxSprite();
    return finishCreate(s, s->initWithTexture(texture, rect));
}

GxSprite* GxSprite::createWithSpriteFrame(GxSpriteFrame* frame) {
    GxSprite* s = new GxSprite();
    // The null test must come first, because initWithSpriteFrame reads the frame without checking
    // it.
    return finishCreate(s, frame && s->initWithSpriteFrame(frame));
}

GxSprite* GxSprite::createWithSpriteFrameName(const char* name) {
    GxSprite* s = new GxSprite();
    return finishCreate(s, s->initWithSpriteFrameName(name));
}

// A sprite without a texture is valid: it gets the zero rectangle, and draw() binds texture name 0
// for it.
bool GxSprite::init() {
    return initWithTexture(nullptr, GxRectZero);
}

bool GxSprite::initWithTexture(GxTexture2D* texture) {
    GxRect rect;
    if (texture) rect.size = texture->getContentSize();
    return initWithTexture(texture, rect);
}

bool GxSprite::initWithTexture(GxTexture2D* texture, const GxRect& rect) {
    return initWithTexture(texture, rect, false);
}

// The init functions end here, so the order of the steps matters for them too. It can run again on
// a used sprite: setTexture then swaps the old texture for the new one.
bool GxSprite::initWithTexture(GxTexture2D* texture, const GxRect& rect, bool rotated) {
    if (!GxNodeRGBA::init()) return false;
    // Cleared before the rest, because setTexture ignores its argument while a batch node is set,
    // and setTextureRect would mark the sprite dirty instead of building its corners.
    m_pobBatchNode = nullptr;
    setShaderProgram(
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor));
    m_bRecursiveDirty = false;
    setDirty(false);
    // Written directly, so no colour update runs on a half-built quad. With a null texture on a
    // fresh sprite, setTexture returns early and this value and the blend function below stay;
    // otherwise updateBlendFunc picks both by the texture.
    m_bOpacityModifyRGB = true;
    m_sBlendFunc = gxBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // The flips must be reset before setTextureRect, which mirrors the offset and the texture
    // coordinates by them.
    m_bFlipX = m_bFlipY = false;
    setAnchorPoint(GxPoint(0.5f, 0.5f));
    m_obOffsetPosition = GxPointZero;
    m_bHasChildren = false;
    m_sQuad = gxV3F_C4B_T2F_Quad{};
    gxColor4B white = {255, 255, 255, 255};
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = white;
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    // Resets the atlas index and atlas pointer as well, and builds the corners again from the
    // rectangle just set.
    setBatchNode(nullptr);
    return true;
}

bool GxSprite::initWithFile(const char* name) {
    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(name);
    if (!texture) return false;
    GxRect rect;
    rect.size = texture->getContentSize();
    return initWithTexture(texture, rect);
}

bool GxSprite::initWithFile(const char* name, const GxRect& rect) {
    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(name);
    if (!texture) return false;
    return initWithTexture(texture, rect);
}

// The first call sets the sprite up with the plain rectangle, then setDisplayFrame adds what it
// lacks: the trim offset, the rotation and the untrimmed size. The frame must not be null.
bool GxSprite::initWithSpriteFrame(GxSpriteFrame* frame) {
    bool ok = initWithTexture(frame->getTexture(), frame->getRect());
    setDisplayFrame(frame);
    return ok;
}

bool GxSprite::initWithSpriteFrameName(const char* name) {
    GxSpriteFrame* frame = GxSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name);
    if (!frame) return false;
    return initWithSpriteFrame(frame);
}

// Does nothing while the sprite is batched, where the atlas decides the texture. The sprite holds
// one reference to its texture, and the new one is retained before the old one is released.
void GxSprite::setTexture(GxTexture2D* texture) {
    if (m_pobBatchNode || m_pobTexture == texture) return;
    GX_SAFE_RETAIN(texture);
    GX_SAFE_RELEASE(m_pobTexture);
    m_pobTexture = texture;
    updateBlendFunc();
}

// Premultiplied pixels already carry their alpha in the colour, so the source factor is GL_ONE and
// the vertex colour has to be scaled by opacity too. Other textures leave that multiplication to
// GL_SRC_ALPHA. A missing texture is treated as not premultiplied.
void GxSprite::updateBlendFunc() {
    if (!m_pobTexture || !m_pobTexture->hasPremultipliedAlpha()) {
        setBlendFunc(gxBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
        setOpacityModifyRGB(false);
    } else {
        setBlendFunc(gxBlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
        setOpacityModifyRGB(true);
    }
}

void GxSprite::setTextureRect(const GxRect& rect) {
    setTextureRect(rect, false, rect.size);
}

// The rectangle is the trimmed part that holds pixels, while untrimmedSize becomes the content
// size, so anchoring and layout act as if nothing had been trimmed.
void GxSprite::setTextureRect(const GxRect& rect, bool rotated, const GxSize& untrimmedSize) {
    m_bRectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // The stored offset runs from centre to centre, and this turns it into the quad's lower left
    // corner. With content 100x80, a rectangle of 60x40 and offset (5, -10), the corner is 5 + 20
    // = 25 and -10 + 20 = 10. With m_bFlipX set, x becomes -5 + 20 = 15.
    GxPoint relativeOffset = m_obUnflippedOffsetPositionFromCenter;
    if (m_bFlipX) relativeOffset.x = -relativeOffset.x;
    if (m_bFlipY) relativeOffset.y = -relativeOffset.y;
    m_obOffsetPosition.x = relativeOffset.x + (m_obContentSize.width - m_obRect.size.width) / 2;
    m_obOffsetPosition.y = relativeOffset.y + (m_obContentSize.height - m_obRect.size.height) / 2;

    // Batched corners must be in batch space, which needs the parent's transform, so they wait for
    // updateTransform.
    if (m_pobBatchNode) {
        setDirty(true);
    } else {
        float x1 = m_obOffsetPosition.x, y1 = m_obOffsetPosition.y;
        float x2 = x1 + m_obRect.size.width, y2 = y1 + m_obRect.size.height;
        m_sQuad.bl.vertices = gxVertex3F{x1, y1, 0};
        m_sQuad.br.vertices = gxVertex3F{x2, y1, 0};
        m_sQuad.tl.vertices = gxVertex3F{x1, y2, 0};
        m_sQuad.tr.vertices = gxVertex3F{x2, y2, 0};
    }
}

// Turns the rectangle into fractions of the texture size. The rectangle is first scaled by the
// content scale factor to match the texture's size in pixels; it is passed by value, so m_obRect
// keeps its unscaled numbers.
void GxSprite::setTextureCoords(GxRect rect) {
    float scale = GxDirector::sharedDirector()->getContentScaleFactor();
    rect = GxRect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                  rect.size.height * scale);
    // A batched sprite is drawn with the atlas texture, which need not be m_pobTexture. Without a
    // texture the old coordinates stay, as there is no size to divide by.
    GxTexture2D* tex = m_pobBatchNode ? m_pobTextureAtlas->getTexture() : m_pobTexture;
    if (!tex) return;
    float atlasWidth = static_cast<float>(tex->getPixelsWide());
    float atlasHeight = static_cast<float>(tex->getPixelsHigh());
    float left, right, top, bottom;
    // A rotated image lies on its side in the texture, so its height runs along u and its width
    // along v. For origin (64, 32) and size 60x40 in a 256x128 texture at scale 1, u goes from
    // 0.25 to 104/256 = 0.40625 and v from 0.25 to 92/128 = 0.71875.
    if (m_bRectRotated) {
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.height) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.width) / atlasHeight;
        // The sprite's horizontal axis runs along v here, so a horizontal flip swaps top and
        // bottom, the opposite of the upright case.
        if (m_bFlipX) std::swap(top, bottom);
        if (m_bFlipY) std::swap(left, right);
        m_sQuad.bl.texCoords = gxTex2F{left, top};
        m_sQuad.br.texCoords = gxTex2F{left, bottom};
        m_sQuad.tl.texCoords = gxTex2F{right, top};
        m_sQuad.tr.texCoords = gxTex2F{right, bottom};
    } else {
        left = rect.origin.x / atlasWidth;
        right = (rect.origin.x + rect.size.width) / atlasWidth;
        top = rect.origin.y / atlasHeight;
        bottom = (rect.origin.y + rect.size.height) / atlasHeight;
        if (m_bFlipX) std::swap(left, right);
        if (m_bFlipY) std::swap(top, bottom);
        m_sQuad.bl.texCoords = gxTex2F{left, bottom};
        m_sQuad.br.texCoords = gxTex2F{right, bottom};
        m_sQuad.tl.texCoords = gxTex2F{left, top};
        m_sQuad.tr.texCoords = gxTex2F{right, top};
    }
}

// Joining a batch points the sprite at the node's atlas but assigns no index; the batch node does
// that next. Leaving a batch forgets both.
void GxSprite::setBatchNode(GxSpriteBatchNode* batchNode) {
    m_pobBatchNode = batchNode;
    if (!m_pobBatchNode) {
        m_uAtlasIndex = GxSpriteIndexNotInitialized;
        setTextureAtlas(nullptr);
        m_bRecursiveDirty = false;
        setDirty(false);
        // updateTransform may have left the corners in batch space or collapsed them to a point,
        // so they are rebuilt in the sprite's own space for draw().
        float x1 = m_obOffsetPosition.x, y1 = m_obOffsetPosition.y;
        float x2 = x1 + m_obRect.size.width, y2 = y1 + m_obRect.size.height;
        m_sQuad.bl.vertices = gxVertex3F{x1, y1, 0};
        m_sQuad.br.vertices = gxVertex3F{x2, y1, 0};
        m_sQuad.tl.vertices = gxVertex3F{x1, y2, 0};
        m_sQuad.tr.vertices = gxVertex3F{x2, y2, 0};
    } else {
        m_transformToBatch = GxAffineTransformIdentity;
        setTextureAtlas(m_pobBatchNode->getTextureAtlas());
    }
}

// Brings the atlas copy of the quad up to date for a batched sprite. A clean sprite skips the work
// but still passes the call on, since a child can be dirty when its parent is not.
void GxSprite::updateTransform() {
    if (isDirty()) {
        GxSprite* parentSprite = dynamic_cast<GxSprite*>(m_pParent);
        bool parentIsBatch = !m_pParent || m_pParent == static_cast<GxNode*>(m_pobBatchNode);
        // A hidden sprite keeps its atlas slot, so its corners collapse into one point and cover
        // no pixels. The m_bShouldBeHidden flag carries this down to child sprites, which test
        // their parent's flag.
        if (!m_bVisible || (!parentIsBatch && parentSprite && parentSprite->m_bShouldBeHidden)) {
            m_sQuad.br.vertices = m_sQuad.tl.vertices = m_sQuad.tr.vertices = m_sQuad.bl.vertices =
                gxVertex3F{0, 0, 0};
            m_bShouldBeHidden = true;
        } else {
            m_bShouldBeHidden = false;
            // A direct child of the batch node needs just its own transform. Deeper sprites append
            // the parent's m_transformToBatch, which already contains the levels above it.
            if (parentIsBatch || !parentSprite) {
                m_transformToBatch = nodeToParentTransform();
            } else {
                m_transformToBatch = GxAffineTransformConcat(nodeToParentTransform(),
                                                             parentSprite->m_transformToBatch);
            }
            const GxAffineTransform& t = m_transformToBatch;
            float x1 = m_obOffsetPosition.x, y1 = m_obOffsetPosition.y;
            float x2 = x1 + m_obRect.size.width, y2 = y1 + m_obRect.size.height;
            float z = m_fVertexZ;
            // Transforms each corner of the untransformed rectangle. With a = d = 2, b = c = 0, tx
            // = 10, ty = 20 and a 30x40 quad at offset zero, the top right corner becomes (2 * 30
            // + 10, 2 * 40 + 20) = (70, 100).
            m_sQuad.bl.vertices =
                gxVertex3F{t.a * x1 + t.c * y1 + t.tx, t.b * x1 + t.d * y1 + t.ty, z};
            m_sQuad.br.vertices =
                gxVertex3F{t.a * x2 + t.c * y1 + t.tx, t.b * x2 + t.d * y1 + t.ty, z};
            m_sQuad.tl.vertices =
                gxVertex3F{t.a * x1 + t.c * y2 + t.tx, t.b * x1 + t.d * y2 + t.ty, z};
            m_sQuad.tr.vertices =
                gxVertex3F{t.a * x2 + t.c * y2 + t.tx, t.b * x2 + t.d * y2 + t.ty, z};
        }
        if (m_pobTextureAtlas) m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
        m_bRecursiveDirty = false;
        setDirty(false);
    }
    // Comes last, so that the transform and the hidden flag above are current when children read
    // them.
    if (m_bHasChildren) GxNode::updateTransform();
}

// Draws a sprite that is not in a batch; the batch node draws from its atlas and does not call
// this.
void GxSprite::draw() {
    gxGLEnable(static_cast<gxGLServerState>(m_eGLServerState));
    GxGLProgram* program = getShaderProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins();
    gxGLBlendFunc(m_sBlendFunc.src, m_sBlendFunc.dst);
    gxGLBindTexture2D(m_pobTexture ? m_pobTexture->getName() : 0);
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_PosColorTex);

    constexpr GLsizei kStride = sizeof(gxV3F_C4B_T2F);
    // The attribute pointers lead straight into this object's m_sQuad, which GL reads as memory
    // addresses while no array buffer is bound. Stride and offsets come from the vertex struct, so
    // a change to its fields carries over by itself, but a change of their types does not.
    const char* base = reinterpret_cast<const char*>(&m_sQuad);
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, kStride,
                                  base + offsetof(gxV3F_C4B_T2F, vertices));
    plat::gl::VertexAttribPointer(kGxVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride,
                                  base + offsetof(gxV3F_C4B_T2F, texCoords));
    // GL_TRUE maps the colour bytes 0 to 255 onto 0.0 to 1.0 for the shader.
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                                  base + offsetof(gxV3F_C4B_T2F, colors));
    // The strip takes the corners in the order in which the quad struct declares them, so that
    // order decides whether the two triangles fill the rectangle.
    plat::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    GxDirector::drawCounter()++;
}

void GxSprite::addChild(GxNode* child) {
    addChild(child, child->getZOrder(), child->getTag());
}

void GxSprite::addChild(GxNode* child, int zOrder) {
    addChild(child, zOrder, child->getTag());
}

// In a batch the child must be a GxSprite, as the cast is unchecked. The atlas is asked first, so
// a refused child is not linked into the tree.
void GxSprite::addChild(GxNode* child, int zOrder, int tag) {
    if (m_pobBatchNode) {
        // A full atlas that cannot grow refuses the sprite.
        if (!m_pobBatchNode->appendChild(static_cast<GxSprite*>(child))) return;
        // The batch node's sort enters a sprite's children only if that sprite is marked, so the
        // path from here up to the batch node needs marking.
        if (!m_bReorderChildDirty) setReorderChildDirtyRecursively();
    }
    GxNodeRGBA::addChild(child, zOrder, tag);
    m_bHasChildren = true;
}

// An unchanged z order returns early and leaves the child's place among its equals alone.
void GxSprite::reorderChild(GxNode* child, int zOrder) {
    if (zOrder == child->getZOrder()) return;
    if (m_pobBatchNode && !m_bReorderChildDirty) {
        setReorderChildDirtyRecursively();
        m_pobBatchNode->reorderBatch(true);
    }
    GxNodeRGBA::reorderChild(child, zOrder);
}

// The quads of the child and its descendants leave the atlas before the child leaves the tree.
void GxSprite::removeChild(GxNode* child, bool cleanup) {
    if (m_pobBatchNode) m_pobBatchNode->removeSpriteFromAtlas(static_cast<GxSprite*>(child));
    GxNodeRGBA::removeChild(child, cleanup);
}

void GxSprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_pobBatchNode && m_pChildren) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pChildren, obj) {
            if (GxSprite* child = dynamic_cast<GxSprite*>(obj)) {
                m_pobBatchNode->removeSpriteFromAtlas(child);
            }
        }
    }
    GxNodeRGBA::removeAllChildrenWithCleanup(cleanup);
    m_bHasChildren = false;
}

// Insertion sort in place, by z order and then by order of arrival. For z orders 2, 0, 1 the 0
// moves past the 2, then the 1 moves past the 2, giving 0, 1, 2. A nearly sorted list costs little
// more than one pass.
void GxSprite::sortAllChildren() {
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
    // Batched children are not visited one by one for drawing, so their own lists are sorted from
    // here, before the batch node hands out atlas positions.
    if (m_pobBatchNode) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pChildren, obj) {
            static_cast<GxNode*>(obj)->sortAllChildren();
        }
    }
    m_bReorderChildDirty = false;
}

// Marks this sprite and the sprites above it, stopping at the batch node or at a parent that is
// not a sprite. An already marked sprite ends the climb.
void GxSprite::setReorderChildDirtyRecursively() {
    if (m_bReorderChildDirty) return;
    m_bReorderChildDirty = true;
    GxNode* node = m_pParent;
    while (node && node != static_cast<GxNode*>(m_pobBatchNode)) {
        GxSprite* sprite = dynamic_cast<GxSprite*>(node);
        if (!sprite) break;
        sprite->setReorderChildDirtyRecursively();
        node = node->getParent();
    }
}

void GxSprite::setDirtyRecursively(bool value) {
    m_bRecursiveDirty = value;
    setDirty(value);
    if (m_bHasChildren && m_pChildren) {
        GxObject* obj = nullptr;
        GXARRAY_FOREACH(m_pChildren, obj) {
            if (GxSprite* child = dynamic_cast<GxSprite*>(obj)) child->setDirtyRecursively(true);
        }
    }
}

// Called by the setters that change a sprite's placement or visibility. The m_bRecursiveDirty test
// makes a second change before the next updateTransform cheap, because the subtree is already
// marked. Outside a batch nothing needs marking.
void GxSprite::setDirtyIfBatched() {
    if (m_pobBatchNode && !m_bRecursiveDirty) {
        m_bRecursiveDirty = true;
        setDirty(true);
        if (m_bHasChildren) setDirtyRecursively(true);
    }
}

// Like the setters below, it changes the base class first and then marks the batched subtree,
// since the corners of descendants depend on this transform as well.
void GxSprite::setPosition(const GxPoint& pos) {
    GxNodeRGBA::setPosition(pos);
    setDirtyIfBatched();
}
void GxSprite::setRotation(float r) {
    GxNodeRGBA::setRotation(r);
    setDirtyIfBatched();
}
void GxSprite::setRotationX(float r) {
    GxNodeRGBA::setRotationX(r);
    setDirtyIfBatched();
}
void GxSprite::setRotationY(float r) {
    GxNodeRGBA::setRotationY(r);
    setDirtyIfBatched();
}
void GxSprite::setSkewX(float s) {
    GxNodeRGBA::setSkewX(s);
    setDirtyIfBatched();
}
void GxSprite::setSkewY(float s) {
    GxNodeRGBA::setSkewY(s);
    setDirtyIfBatched();
}
void GxSprite::setScaleX(float s) {
    GxNodeRGBA::setScaleX(s);
    setDirtyIfBatched();
}
void GxSprite::setScaleY(float s) {
    GxNodeRGBA::setScaleY(s);
    setDirtyIfBatched();
}
void GxSprite::setScale(float s) {
    GxNodeRGBA::setScale(s);
    setDirtyIfBatched();
}
void GxSprite::setVertexZ(float z) {
    GxNodeRGBA::setVertexZ(z);
    setDirtyIfBatched();
}
void GxSprite::setAnchorPoint(const GxPoint& a) {
    GxNodeRGBA::setAnchorPoint(a);
    setDirtyIfBatched();
}
void GxSprite::ignoreAnchorPointForPosition(bool v) {
    GxNodeRGBA::ignoreAnchorPointForPosition(v);
}
// Visibility counts as a placement change here, because updateTransform hides a batched sprite by
// collapsing its corners.
void GxSprite::setVisible(bool v) {
    GxNodeRGBA::setVisible(v);
    setDirtyIfBatched();
}

// Copies the displayed colour and opacity into the four corners. When the colour must carry the
// opacity, the channels are scaled and cut to whole numbers: red 200 at opacity 128 gives 200 *
// 128 / 255 = 100.39, stored as 100.
void GxSprite::updateColor() {
    gxColor4B color4 = {_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity};
    if (m_bOpacityModifyRGB) {
        float k = _displayedOpacity / 255.0f;
        color4.r = static_cast<uint8_t>(color4.r * k);
        color4.g = static_cast<uint8_t>(color4.g * k);
        color4.b = static_cast<uint8_t>(color4.b * k);
    }
    m_sQuad.bl.colors = m_sQuad.br.colors = m_sQuad.tl.colors = m_sQuad.tr.colors = color4;
    if (m_pobBatchNode) {
        // With a slot in the atlas the quad is written at once. Without an index there is nowhere
        // to write, so the sprite is marked and updateTransform passes the quad on later.
        if (m_uAtlasIndex != GxSpriteIndexNotInitialized) {
            m_pobTextureAtlas->updateQuad(&m_sQuad, m_uAtlasIndex);
        } else {
            setDirty(true);
        }
    }
}

void GxSprite::setOpacity(uint8_t opacity) {
    GxNodeRGBA::setOpacity(opacity);
    updateColor();
}
// Runs updateColor after the base class, because that reads the displayed opacity rather than the
// sprite's own value.
void GxSprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    GxNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}
void GxSprite::setColor(const gxColor3B& color) {
    GxNodeRGBA::setColor(color);
    updateColor();
}
void GxSprite::updateDisplayedColor(const gxColor3B& parentColor) {
    GxNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void GxSprite::setOpacityModifyRGB(bool modify) {
    if (m_bOpacityModifyRGB != modify) {
        m_bOpacityModifyRGB = modify;
        updateColor();
    }
}

void GxSprite::setDisplayFrame(GxSpriteFrame* frame) {
    if (!frame) return;  // a missing saved frame leaves the sprite as it is
    // The offset must be stored before setTextureRect, which computes the quad's position from it.
    m_obUnflippedOffsetPositionFromCenter = frame->getOffset();
    GxTexture2D* newTexture = frame->getTexture();
    if (newTexture != m_pobTexture) setTexture(newTexture);
    m_bRectRotated = frame->isRotated();
    setTextureRect(frame->getRect(), m_bRectRotated, frame->getOriginalSize());
}

// Compares GL texture names instead of pointers, so two texture objects with the same name count
// as equal. A missing texture on either side gives false.
bool GxSprite::isFrameDisplayed(GxSpriteFrame* frame) {
    GxTexture2D* t = frame->getTexture();
    return frame->getRect().equals(m_obRect) && t && m_pobTexture &&
           t->getName() == m_pobTexture->getName() &&
           frame->getOffset().equals(m_obUnflippedOffsetPositionFromCenter);
}

// Builds a new frame from the current state. Rectangle, offset and size are multiplied by the
// content scale factor, so at factor 2 a 60x40 rectangle is passed as 120x80. The offset is the
// unflipped one, so flips do not leak into the frame.
GxSpriteFrame* GxSprite::displayFrame() {
    float s = GxDirector::sharedDirector()->getContentScaleFactor();
    return GxSpriteFrame::createWithTexture(
        m_pobTexture,
        GxRect(m_obRect.origin.x * s, m_obRect.origin.y * s, m_obRect.size.width * s,
               m_obRect.size.height * s),
        m_bRectRotated,
        GxPoint(m_obUnflippedOffsetPositionFromCenter.x * s,
                m_obUnflippedOffsetPositionFromCenter.y * s),
        GxSize(m_obContentSize.width * s, m_obContentSize.height * s));
}

void GxSprite::setDisplayFrameWithAnimationName(const char* animationName, int frameIndex) {
    GxAnimation* a = GxAnimationCache::sharedAnimationCache()->animationByName(animationName);
    // An unknown name or an index past the frames changes nothing.
    if (!a || frameIndex < 0 || static_cast<unsigned int>(frameIndex) >= a->getFrames()->count()) {
        return;
    }
    GxAnimationFrame* frame =
        static_cast<GxAnimationFrame*>(a->getFrames()->objectAtIndex(frameIndex));
    // An animation frame without a sprite frame is harmless, since setDisplayFrame ignores null.
    setDisplayFrame(frame->getSpriteFrame());
}

}  // namespace gx
