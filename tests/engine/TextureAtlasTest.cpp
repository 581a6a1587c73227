/*
 * Tests GxTextureAtlas by itself and as the quad store behind GxSpriteBatchNode: quad order
 * through edits and resizes, the limit set by 16-bit indices, drawing, and what an atlas gives
 * back when it is destroyed. The fixture loads a PNG through the texture cache, whose reference is
 * the only one at the start, so a retain count of 1 at the end shows that the atlases let go. Quad
 * hides a number in the z of its vertices and tags reads those numbers back in atlas order.
 * Drawing is checked through recorded GL calls and through the pixels of the presented frame.
 */
#include <gtest/gtest.h>

#include "engine/GxDirector.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteBatchNode.h"
#include "engine/GxTextureAtlas.h"
#include "engine/GxTextureCache.h"
#include "tests/engine/TextureTestSupport.h"

namespace gl = plat::gl;
using namespace gx;
using gxtest::glPixel;

namespace {

// Texture v is 1 along the bottom edge and 0 along the top, which shows the image upright where y
// points up. The tag lets a test tell apart quads of the same place and size.
gxV3F_C4B_T2F_Quad Quad(float x, float y, float w, float h, float tag = 0) {
    gxV3F_C4B_T2F_Quad q = {};
    const gxColor4B white = {255, 255, 255, 255};
    q.tl = {{x, y + h, tag}, white, {0, 0}};
    q.bl = {{x, y, tag}, white, {0, 1}};
    q.tr = {{x + w, y + h, tag}, white, {1, 0}};
    q.br = {{x + w, y, tag}, white, {1, 1}};
    return q;
}

class Atlas : public gxtest::TextureTest {
  protected:
    void SetUp() override {
        TextureTest::SetUp();
        texture_ = GxTextureCache::sharedTextureCache()->addImage(
            gxtest::WriteFourBlocksPng(dir_).c_str());
        ASSERT_NE(texture_, nullptr);
    }
    // The notification center goes last, because an atlas takes its observer off the center when
    // it is destroyed.
    void purgeCaches() override {
        TextureTest::purgeCaches();
        GxNotificationCenter::purgeNotificationCenter();
    }
    std::vector<float> tags(GxTextureAtlas* a) {
        std::vector<float> v;
        for (unsigned i = 0; i < a->getTotalQuads(); ++i)
            v.push_back(a->getQuads()[i].tl.vertices.z);
        return v;
    }
    std::string dir_ = gxtest::TempDir("atlas");
    GxTexture2D* texture_ = nullptr;
};

}  // namespace

TEST_F(Atlas, InsertRemoveAndResizeKeepQuadOrder) {
    auto* a = new GxTextureAtlas();
    ASSERT_TRUE(a->initWithTexture(texture_, 29));
    EXPECT_EQ(texture_->retainCount(), 2u) << "the atlas retains its texture";
    const GLushort* idx = a->getIndices();
    // The second quad uses vertices 4 to 7, split into the triangles 4, 5, 6 and 7, 6, 5, which
    // share the edge between 5 and 6.
    EXPECT_EQ(std::vector<GLushort>(idx + 6, idx + 12), (std::vector<GLushort>{4, 5, 6, 7, 6, 5}));

    // Writing to an index just past the last quad extends the total, so three updates fill an
    // empty atlas with the tags 1, 2 and 3.
    for (int i = 0; i < 3; ++i) {
        auto q = Quad(0, 0, 1, 1, static_cast<float>(i + 1));
        a->updateQuad(&q, i);
    }
    auto q0 = Quad(0, 0, 1, 1, 9);
    a->insertQuad(&q0, 0);
    EXPECT_EQ(tags(a), (std::vector<float>{9, 1, 2, 3}));
    // The two ends differ: removing the last quad moves nothing, while removing the first shifts
    // the others down by one.
    a->removeQuadAtIndex(3);
    EXPECT_EQ(tags(a), (std::vector<float>{9, 1, 2}));
    a->removeQuadAtIndex(0);
    EXPECT_EQ(tags(a), (std::vector<float>{1, 2}));

    // Overwrites the two remaining quads and appends eight more, which leaves the tags 10 to 19 in
    // order.
    for (int i = 0; i < 10; ++i) {
        auto q = Quad(0, 0, 1, 1, static_cast<float>(10 + i));
        a->updateQuad(&q, i);
    }
    ASSERT_EQ(a->getTotalQuads(), 10u);
    // Shrinking to exactly the number of quads in use loses none. Shrinking to 5 cuts the total as
    // well and keeps the first five.
    EXPECT_TRUE(a->resizeCapacity(10));
    EXPECT_EQ(a->getTotalQuads(), 10u);
    EXPECT_EQ(tags(a).back(), 19.0f);
    EXPECT_TRUE(a->resizeCapacity(5));
    EXPECT_EQ(a->getCapacity(), 5u);
    EXPECT_EQ(tags(a), (std::vector<float>{10, 11, 12, 13, 14}));
    EXPECT_TRUE(a->resizeCapacity(40));
    EXPECT_EQ(a->getTotalQuads(), 5u);
    // Growth has to write indices for the new room too, not only keep the old ones: the last index
    // of quad 39 is 39 * 4 + 1 = 157.
    EXPECT_EQ(a->getIndices()[39 * 6 + 5], 39 * 4 + 1);
    a->release();
    EXPECT_EQ(texture_->retainCount(), 1u);
}

TEST_F(Atlas, HoldsNoMoreQuadsThanItsIndicesAddress) {
    auto* a = new GxTextureAtlas();
    // 16384 quads have 65536 vertices, numbered 0 to 65535, which is exactly the range of a
    // GLushort. Quad 16383 ends at vertex 16383 * 4 + 3 = 65535.
    ASSERT_TRUE(a->initWithTexture(texture_, 16384));
    EXPECT_EQ(a->getIndices()[16383 * 6 + 3], 65535) << "the last quad's last vertex";
    EXPECT_FALSE(a->resizeCapacity(16385));
    EXPECT_EQ(a->getCapacity(), 0u) << "a failed growth leaves the atlas empty";
    a->release();

    a = new GxTextureAtlas();
    EXPECT_FALSE(a->initWithTexture(texture_, 16385)) << "quad 16384 would wrap to vertex 0";
    EXPECT_EQ(a->getCapacity(), 0u);
    a->release();
    // Neither the atlas that failed to grow nor the one that failed to initialise may leave a
    // reference on the texture.
    EXPECT_EQ(texture_->retainCount(), 1u);

    // The batch node cuts an oversized request down to the limit, where the atlas itself refuses
    // it.
    GxSpriteBatchNode* batch = GxSpriteBatchNode::createWithTexture(texture_, 20000);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), GxTextureAtlas::kMaxQuads);
    EXPECT_EQ(batch->getTextureAtlas()->getTexture(), texture_);

    // One quad short of the limit: a sprite with a child needs two, so the
    // whole subtree is refused (the parent must not be taken in with its
    // child left out), and the sort that follows stays inside the atlas.
    for (unsigned i = 0; i + 1 < GxTextureAtlas::kMaxQuads; ++i) {
        batch->addChild(GxSprite::createWithTexture(texture_));
    }
    GxSprite* parent = GxSprite::createWithTexture(texture_);
    GxSprite* child = GxSprite::createWithTexture(texture_);
    // The child is attached before the parent joins the batch, so both have to be counted when the
    // parent is added.
    parent->addChild(child);
    batch->addChild(parent);
    EXPECT_EQ(parent->getParent(), nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), GxTextureAtlas::kMaxQuads - 1);
    EXPECT_EQ(batch->getDescendants()->count(), GxTextureAtlas::kMaxQuads - 1);
    batch->sortAllChildren();
    // A lone sprite still takes the last quad; a child given to a sprite of
    // the full batch is refused.
    GxSprite* last = GxSprite::createWithTexture(texture_);
    batch->addChild(last);
    EXPECT_EQ(last->getParent(), batch);
    last->addChild(GxSprite::createWithTexture(texture_));
    EXPECT_EQ(last->getChildrenCount(), 0u);
    batch->sortAllChildren();
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), GxTextureAtlas::kMaxQuads);
    EXPECT_EQ(last->getAtlasIndex(), GxTextureAtlas::kMaxQuads - 1);

    // A subtree larger than one growth step is taken in whole.
    GxSpriteBatchNode* small = GxSpriteBatchNode::createWithTexture(texture_, 2);
    ASSERT_NE(small, nullptr);
    GxSprite* root = GxSprite::createWithTexture(texture_);
    for (int i = 0; i < 10; ++i) root->addChild(GxSprite::createWithTexture(texture_));
    // The root and its ten children need 11 quads where the atlas has room for 2.
    small->addChild(root);
    EXPECT_EQ(root->getParent(), small);
    EXPECT_EQ(small->getTextureAtlas()->getTotalQuads(), 11u);
    small->sortAllChildren();
    for (unsigned i = 0; i < 11; ++i) {
        EXPECT_EQ(
            static_cast<GxSprite*>(small->getDescendants()->objectAtIndex(i))->getAtlasIndex(), i);
    }
}

TEST_F(Atlas, DrawsAllQuadsInOneCall) {
    auto* a = GxTextureAtlas::createWithTexture(texture_, 4);
    ASSERT_NE(a, nullptr);
    {
        // Lives in its own block, so this check does not mix with the calls recorded further down.
        gl::ScopedCallRecorder rec;
        a->drawQuads();
        EXPECT_TRUE(rec.calls().empty()) << "no quads, no GL call\n" << rec.Dump();
    }
    auto left = Quad(0, 0, 16, 16);
    auto right = Quad(32, 0, 16, 16);
    a->updateQuad(&left, 0);
    a->updateQuad(&right, 1);

    setPixelProjection();
    GxGLProgram* p =
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor);
    p->use();
    p->setUniformsForBuiltins();
    gxGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The counter is static and may already be above zero, so only the difference is compared.
    const unsigned int drawsBefore = GxDirector::drawCounter();
    gl::ScopedCallRecorder rec;
    a->drawQuads();
    EXPECT_EQ(rec.Count("DrawElements"), 1u);
    // Two quads of six indices each make 12, drawn as triangles in a single call.
    EXPECT_EQ(rec.Count("DrawElements", {GL_TRIANGLES, 12}), 1u);
    EXPECT_EQ(GxDirector::drawCounter(), drawsBefore + 1);
    EXPECT_FALSE(a->isDirty());
    const gl::Frame f = present();
    // The whole 32 x 32 texture shrunk into each 16 x 16 quad: blue in the
    // bottom-left quarter, red in the top-left quarter.
    EXPECT_EQ(glPixel(f, 4, 4), 0x0000FFFFu);
    EXPECT_EQ(glPixel(f, 4, 12), 0xFF0000FFu);
    EXPECT_EQ(glPixel(f, 36, 12), 0xFF0000FFu);
    EXPECT_EQ(glPixel(f, 24, 8), 0u) << "between the quads";
    rec.Clear();
    // Drawing cleared the dirty flag, so this second call must reuse the vertex data already in
    // the buffer.
    a->drawQuads();
    EXPECT_EQ(rec.Count("BufferData"), 0u) << "unchanged quads are not uploaded again";
}

TEST_F(Atlas, DeletedVertexArrayIsNotLeftCachedAsBound) {
    // GL hands a freed name out again: were the deleted object still cached
    // as bound, binding a new object of the same name would be skipped.
    auto* a = new GxTextureAtlas();
    ASSERT_TRUE(a->initWithTexture(texture_, 2));
    auto q = Quad(0, 0, 16, 16);
    a->updateQuad(&q, 0);
    a->drawQuads();  // leaves its vertex array object bound
    const GLuint vao = a->getVAO();
    ASSERT_NE(vao, 0u);
    a->release();
    gl::ScopedCallRecorder rec;
    gxGLBindVAO(vao);
    EXPECT_EQ(rec.Count("BindVertexArrayOES", {static_cast<double>(vao)}), 1u);
    // Takes the deleted name out of the binding cache again, so later tests do not start with it.
    gxGLBindVAO(0);
    // Binding a deleted name can raise a GL error; reading it here clears it before it reaches a
    // later check.
    glGetError();
}

TEST_F(Atlas, RegistersForForegroundAndLeavesOnDestruction) {
    GxNotificationCenter* nc = GxNotificationCenter::sharedNotificationCenter();
    const unsigned int before = nc->observerCount();
    auto* a = new GxTextureAtlas();
    ASSERT_TRUE(a->initWithTexture(texture_, 1));
    EXPECT_EQ(nc->observerCount(), before + 1);
    const GLuint vao = a->getVAO();
    // Stands in for the app's return to the foreground, when GL objects may have been lost: the
    // atlas must have a vertex array again and mark its quads for a new upload.
    a->listenBackToForeground(nullptr);
    EXPECT_TRUE(a->isDirty());
    // Only checked for being non-zero, since GL may hand out the same name again and a comparison
    // with the old one would prove nothing.
    EXPECT_NE(a->getVAO(), 0u);
    (void)vao;
    a->release();
    EXPECT_EQ(nc->observerCount(), before);
}
