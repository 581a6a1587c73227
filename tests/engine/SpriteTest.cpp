/*
 * Exercises sprites and what feeds them: texture rectangles, trimmed frames, blending, batch nodes
 * over a texture atlas, the frame and animation caches, and the animate action. The fixture opens
 * a small GL view before each test and shuts the engine down before it lets that view go. The
 * tests build sprites on the texture from sheet() and read back quads, atlas indices or the
 * rectangle shown, never rendered pixels. RefusingBatch swaps a RefusingAtlas into a batch node so
 * that one test can make atlas growth fail on demand.
 */
#include <GLES2/gl2.h>

#include <cfloat>
#include <string>

#include "EngineTestSupport.h"
#include "engine/GxAnimate.h"
#include "engine/GxAnimation.h"
#include "engine/GxDictionary.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteBatchNode.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/GxString.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureAtlas.h"
#include "engine/GxTextureCache.h"
#include "engine/platform/EAGLView.h"

using namespace gx;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";

// A GL view (so a context is current) and a director, as a gift sets them up.
class SpriteTest : public gxtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        view_ = EAGLView::viewWithFrame(GxRect(0, 0, 16, 16), kEAGLColorFormatRGBA8, 0, false,
                                        nullptr, false, 0);
        ASSERT_NE(view_, nullptr);
        GxDirector::sharedDirector();
    }
    void TearDown() override {
        // Must come before view_ is reset: the engine's GL objects need a current context to be
        // deleted, and the view provides it.
        gxtest::shutdownEngine();
        view_.reset();
        EngineTest::TearDown();
    }
    // The texture cache holds the reference, so the tests use the result without releasing it.
    GxTexture2D* sheet() {
        return GxTextureCache::sharedTextureCache()->addImage((kFixtures + "sheet.png").c_str());
    }
    std::shared_ptr<EAGLView> view_;
};

TEST_F(SpriteTest, TextureCoordinatesPlainAndRotated) {
    // A 256 x 256 texture is simulated by a frame rectangle on the 64 x 64
    // sheet scaled by the sheet's own size: the rule is rect / texture size.
    GxTexture2D* tex = sheet();
    ASSERT_NE(tex, nullptr);
    float w = static_cast<float>(tex->getPixelsWide());
    float h = static_cast<float>(tex->getPixelsHigh());
    // The rectangle spans x 10 to 10 + 30 = 40 and y 20 to 20 + 40 = 60 on the sheet. Image rows
    // count from the top, so the bottom-left corner gets the larger v, 60 / h, and the top-right
    // corner gets 20 / h.
    GxSprite* s = GxSprite::createWithTexture(tex, GxRect(10, 20, 30, 40));
    const gxV3F_C4B_T2F_Quad& q = s->getQuad();
    EXPECT_FLOAT_EQ(q.bl.texCoords.u, 10 / w);
    EXPECT_FLOAT_EQ(q.bl.texCoords.v, 60 / h);
    EXPECT_FLOAT_EQ(q.tr.texCoords.u, 40 / w);
    EXPECT_FLOAT_EQ(q.tr.texCoords.v, 20 / h);

    // The size is that of the upright frame, but a rotated frame lies on its side in the sheet, 40
    // wide and 30 high. So u runs from 10 to 10 + 40 = 50 and v from 20 to 20 + 30 = 50, and the
    // sprite's bottom-left corner takes the top-left corner of that area.
    s->setTextureRect(GxRect(10, 20, 30, 40), true, GxSize(30, 40));
    EXPECT_FLOAT_EQ(s->getQuad().bl.texCoords.u, 10 / w);
    EXPECT_FLOAT_EQ(s->getQuad().bl.texCoords.v, 20 / h);
    EXPECT_FLOAT_EQ(s->getQuad().tr.texCoords.u, 50 / w);
    EXPECT_FLOAT_EQ(s->getQuad().tr.texCoords.v, 50 / h);
}

TEST_F(SpriteTest, TrimmedFrameOffsetsTheQuad) {
    GxSpriteFrame* f = GxSpriteFrame::createWithTexture(sheet(), GxRect(0, 0, 30, 40), false,
                                                        GxPoint(2, -3), GxSize(50, 60));
    GxSprite* s = GxSprite::createWithSpriteFrame(f);
    ASSERT_NE(s, nullptr);
    // The content size is the untrimmed size, so layout does not depend on how much of the border
    // was cut away.
    EXPECT_TRUE(s->getContentSize().equals(GxSize(50, 60)));
    // The trimmed rectangle is centred in the original size and then moved by the frame's offset:
    // x = (50 - 30) / 2 + 2 = 12 and y = (60 - 40) / 2 - 3 = 7.
    EXPECT_TRUE(s->getOffsetPosition().equals(GxPoint(12, 7)));
    EXPECT_FLOAT_EQ(s->getQuad().bl.vertices.x, 12);
    // Bottom edge 7 plus the trimmed height 40.
    EXPECT_FLOAT_EQ(s->getQuad().tr.vertices.y, 47);
    EXPECT_TRUE(s->isFrameDisplayed(f));
}

TEST_F(SpriteTest, BlendingFollowsPremultipliedAlphaAndOpacityModifiesColour) {
    GxTexture2D* tex = sheet();
    GxSprite* s = GxSprite::createWithTexture(tex);
    gxBlendFunc bf = s->getBlendFunc();
    // Which branch runs depends on how the texture was loaded; each one checks that the blend
    // source and the opacity flag agree with the texture.
    if (tex->hasPremultipliedAlpha()) {
        EXPECT_EQ(bf.src, static_cast<unsigned>(GL_ONE));
        EXPECT_TRUE(s->isOpacityModifyRGB());
        // With premultiplied alpha the colour has to fade along with the alpha, so white at
        // opacity 128 becomes 255 * 128 / 255 = 128 in the colour channels too.
        s->setOpacity(128);
        gxColor4B c = s->getQuad().bl.colors;
        EXPECT_EQ(c.r, 128);
        EXPECT_EQ(c.g, 128);
        EXPECT_EQ(c.a, 128);
    } else {
        EXPECT_EQ(bf.src, static_cast<unsigned>(GL_SRC_ALPHA));
        EXPECT_FALSE(s->isOpacityModifyRGB());
    }
    // A missing file or an unknown frame name gives null, not an empty sprite, so callers have to
    // test the result.
    EXPECT_EQ(GxSprite::create((kFixtures + "missing.png").c_str()), nullptr);
    EXPECT_EQ(GxSprite::createWithSpriteFrameName("nope"), nullptr);
}

TEST_F(SpriteTest, BatchGrowsAndKeepsAtlasIndices) {
    // The first 29 sprites fill the atlas and the thirtieth forces it to grow. It grows to 40,
    // further than the one quad needed, so the next few sprites do not each cause a resize.
    GxSpriteBatchNode* batch = GxSpriteBatchNode::createWithTexture(sheet(), 29);
    ASSERT_NE(batch, nullptr);
    std::vector<GxSprite*> sprites;
    for (int i = 0; i < 30; ++i) {
        GxSprite* s = GxSprite::createWithTexture(batch->getTexture(), GxRect(0, 0, 8, 8));
        batch->addChild(s);
        sprites.push_back(s);
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 30u);
    // Taking out index 3 closes the gap: the sprite at 4 moves to 3, the one at 5 to 4, and so on.
    // The stored index of each later sprite has to follow, because the sprite uses it to find its
    // quad.
    batch->removeChild(sprites[3], true);
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(sprites[i]->getAtlasIndex(), static_cast<unsigned>(i - 1));
    EXPECT_EQ(sprites[3]->getBatchNode(), nullptr);
    EXPECT_EQ(GxSpriteBatchNode::create((kFixtures + "missing.png").c_str()), nullptr);
}

// An atlas whose growth can be made to fail as when memory runs out.
class RefusingAtlas : public GxTextureAtlas {
  public:
    bool refuse = false;
    bool resizeCapacity(unsigned int n) override {
        // Asking for one quad more than the limit sends the call down the base class's own failure
        // path, with its effect on the atlas, which a plain return of false would not do.
        return GxTextureAtlas::resizeCapacity(refuse ? kMaxQuads + 1 : n);
    }
};

class RefusingBatch : public GxSpriteBatchNode {
  public:
    // Call before any sprite is added, since quads in the old atlas are not carried over. The
    // reference from new passes to the batch, so the returned pointer is borrowed and is good only
    // while the batch keeps this atlas.
    RefusingAtlas* useRefusingAtlas(unsigned int capacity) {
        auto* atlas = new RefusingAtlas();
        // Done before the old atlas is released, so the batch still has its texture in place when
        // getTexture is called.
        atlas->initWithTexture(getTexture(), capacity);
        m_pobTextureAtlas->release();
        m_pobTextureAtlas = atlas;
        return atlas;
    }
};

TEST_F(SpriteTest, FailedAtlasGrowthLeavesNoStaleIndices) {
    auto* batch = new RefusingBatch();
    batch->initWithTexture(sheet(), 2);
    batch->autorelease();
    RefusingAtlas* atlas = batch->useRefusingAtlas(2);
    auto sprite = [&] {
        return GxSprite::createWithTexture(batch->getTexture(), GxRect(0, 0, 8, 8));
    };
    // Added with z 5 first and z 0 second, so they get indices 0 and 1 and the first visit has to
    // swap them.
    GxSprite* early[2] = {sprite(), sprite()};
    batch->addChild(early[0], 5);
    batch->addChild(early[1], 0);
    batch->visit();
    atlas->refuse = true;
    GxSprite* refused = sprite();
    // Both quads are taken, so a third sprite needs growth, and that fails. The sprite is turned
    // away without a parent, and the atlas is left with capacity 0, which also loses the quads of
    // the two early sprites.
    batch->addChild(refused, 0);
    EXPECT_EQ(refused->getParent(), nullptr);
    EXPECT_EQ(atlas->getCapacity(), 0u);
    atlas->refuse = false;
    GxSprite* late = sprite();
    // Growth works again, so this sprite gets index 0 in an atlas that holds nothing else.
    batch->addChild(late, 0);
    // The sort would swap the old indices of the first sprites inside an atlas
    // that now holds one quad.
    batch->visit();
    // The rule to keep: the batch lists exactly as many descendants as the atlas has quads, and
    // the sprite at position i has atlas index i.
    GxArray* descendants = batch->getDescendants();
    EXPECT_EQ(descendants->count(), atlas->getTotalQuads());
    for (unsigned int i = 0; i < descendants->count(); ++i)
        EXPECT_EQ(static_cast<GxSprite*>(descendants->objectAtIndex(i))->getAtlasIndex(), i);
    EXPECT_EQ(late->getBatchNode(), batch);
    EXPECT_EQ(late->getAtlasIndex(), 0u);
    // The early sprites stay children of the batch but no longer count as batched, so their old
    // indices are not used.
    for (GxSprite* s : early) {
        EXPECT_EQ(s->getBatchNode(), nullptr);
        EXPECT_EQ(s->getParent(), batch);
    }
    // This child owns no quad any more, so removing it must neither take the quad of late nor
    // shift its index.
    batch->removeChild(early[1], true);
    EXPECT_EQ(late->getAtlasIndex(), 0u);
    EXPECT_EQ(atlas->getTotalQuads(), 1u);
}

TEST_F(SpriteTest, ChildZOrderInsideTheBatch) {
    GxSpriteBatchNode* batch = GxSpriteBatchNode::createWithTexture(sheet(), 0);
    GxSprite* parent = GxSprite::createWithTexture(batch->getTexture(), GxRect(0, 0, 8, 8));
    batch->addChild(parent);
    GxSprite* behind = GxSprite::createWithTexture(batch->getTexture(), GxRect(0, 0, 8, 8));
    GxSprite* front = GxSprite::createWithTexture(batch->getTexture(), GxRect(0, 0, 8, 8));
    // Added in the opposite order to their z values, so the result cannot come from the order of
    // adding. A child with negative z is drawn before its parent and so gets the lower index;
    // visit does the sorting, so indices are read only after it.
    parent->addChild(front, 0);
    parent->addChild(behind, -1);
    batch->visit();
    EXPECT_EQ(behind->getAtlasIndex(), 0u);
    EXPECT_EQ(parent->getAtlasIndex(), 1u);
    EXPECT_EQ(front->getAtlasIndex(), 2u);
}

TEST_F(SpriteTest, SpriteFrameListsAndAliases) {
    GxSpriteFrameCache* cache = GxSpriteFrameCache::sharedSpriteFrameCache();
    std::string list = kFixtures + "sheet.plist";
    cache->addSpriteFramesWithFile(list.c_str());
    ASSERT_EQ(cache->frameCount(), 4u);
    GxSpriteFrame* green = cache->spriteFrameByName("green.png");
    ASSERT_NE(green, nullptr);
    EXPECT_TRUE(green->getRect().equals(GxRect(32, 0, 32, 32)));
    EXPECT_NE(green->getTexture(), nullptr);
    EXPECT_TRUE(cache->isLoaded(list));
    // Without this extra reference the frame could be destroyed with its cache entry, and the
    // count below could not be read.
    green->retain();
    cache->removeSpriteFramesFromFile(list.c_str());
    EXPECT_EQ(cache->spriteFrameByName("green.png"), nullptr);
    EXPECT_EQ(green->retainCount(), 1u) << "a holder keeps the removed frame";
    green->release();
    // Removing the frames must also clear the record that the list was loaded, or this second load
    // would be skipped and the count would not return to 4.
    cache->addSpriteFramesWithFile(list.c_str());
    EXPECT_EQ(cache->frameCount(), 4u);
}

TEST_F(SpriteTest, FrameDictionaryFormats) {
    GxSpriteFrameCache* cache = GxSpriteFrameCache::sharedSpriteFrameCache();
    // Stores each value as a GxString, numbers included, so the cache has to parse them from text.
    auto frameDict = [](std::initializer_list<std::pair<const char*, const char*>> kv) {
        GxDictionary* d = GxDictionary::create();
        for (auto& [k, v] : kv) d->setObject(GxString::create(v), k);
        return d;
    };
    // Wraps one frame in the layout the cache reads: the format number under "metadata" and the
    // frame, keyed by its name, under "frames".
    auto list = [](int format, const char* name, GxDictionary* frame) {
        GxDictionary* root = GxDictionary::create();
        GxDictionary* meta = GxDictionary::create();
        meta->setObject(GxString::create(std::to_string(format)), "format");
        GxDictionary* frames = GxDictionary::create();
        frames->setObject(frame, name);
        root->setObject(meta, "metadata");
        root->setObject(frames, "frames");
        return root;
    };
    // Format 0 gives each number its own key. The original size loses its sign and its fraction:
    // -64 becomes 64, and 64.7 becomes 64, not 65.
    cache->addSpriteFramesWithDictionary(list(0, "f0",
                                              frameDict({{"x", "1"},
                                                         {"y", "2"},
                                                         {"width", "3"},
                                                         {"height", "4"},
                                                         {"originalWidth", "-64"},
                                                         {"originalHeight", "64.7"}})),
                                         sheet());
    GxSpriteFrame* f0 = cache->spriteFrameByName("f0");
    ASSERT_NE(f0, nullptr);
    EXPECT_TRUE(f0->getOriginalSizeInPixels().equals(GxSize(64, 64)));

    // In format 3 only the origin comes from textureRect; the size comes from spriteSize. So
    // {{4,8},{100,100}} with {20,10} gives the rectangle 4, 8, 20, 10.
    GxDictionary* f3 = frameDict({{"textureRect", "{{4,8},{100,100}}"},
                                  {"spriteSize", "{20,10}"},
                                  {"textureRotated", "true"}});
    GxArray* aliases = GxArray::create();
    aliases->addObject(GxString::create("alias3"));
    f3->setObject(aliases, "aliases");
    cache->addSpriteFramesWithDictionary(list(3, "f3", f3), sheet());
    // Looked up by its alias, which must lead to the same frame data as the name "f3".
    GxSpriteFrame* got = cache->spriteFrameByName("alias3");
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->getRectInPixels().equals(GxRect(4, 8, 20, 10)));
    EXPECT_TRUE(got->isRotated());

    // An existing frame is never replaced; an unknown format adds nothing.
    cache->addSpriteFramesWithDictionary(list(2, "f0", frameDict({{"frame", "{{9,9},{9,9}}"}})),
                                         sheet());
    EXPECT_TRUE(cache->spriteFrameByName("f0")->getRect().equals(GxRect(1, 2, 3, 4)));
    cache->addSpriteFramesWithDictionary(list(7, "f7", frameDict({})), sheet());
    EXPECT_EQ(cache->spriteFrameByName("f7"), nullptr);
}

TEST_F(SpriteTest, AnimationTimingAndCache) {
    GxArray* frames = GxArray::create();
    for (int i = 0; i < 12; ++i) {
        frames->addObject(GxSpriteFrame::createWithTexture(sheet(), GxRect(0, 0, 8, 8), false,
                                                           GxPointZero, GxSize(8, 8)));
    }
    GxAnimation* a = GxAnimation::createWithSpriteFrames(frames, 0.1f);
    // Twelve frames of one delay unit each; at 0.1 seconds per unit that makes 1.2 seconds for the
    // single default loop.
    EXPECT_FLOAT_EQ(a->getTotalDelayUnits(), 12);
    EXPECT_EQ(a->getLoops(), 1u);
    EXPECT_FLOAT_EQ(a->getDuration(), 1.2f);
    // A null frame list is accepted and gives an empty animation of length 0.
    EXPECT_FLOAT_EQ(GxAnimation::createWithSpriteFrames(nullptr, 0.1f)->getDuration(), 0);

    // The copy has a delay per unit of its own but shares the frame objects: the 0.5 set on the
    // copy leaves a at 0.1, while 3 delay units set on the copy's first frame show up in a as
    // well. The caller owns the copy and releases it.
    GxAnimation* copy = static_cast<GxAnimation*>(a->copy());
    copy->setDelayPerUnit(0.5f);
    EXPECT_FLOAT_EQ(a->getDelayPerUnit(), 0.1f);
    static_cast<GxAnimationFrame*>(copy->getFrames()->objectAtIndex(0))->setDelayUnits(3);
    EXPECT_FLOAT_EQ(
        static_cast<GxAnimationFrame*>(a->getFrames()->objectAtIndex(0))->getDelayUnits(), 3);
    copy->release();

    GxAnimationCache* cache = GxAnimationCache::sharedAnimationCache();
    GxAnimation* b = GxAnimation::createWithSpriteFrames(frames, 0.2f);
    cache->addAnimation(a, "x");
    // A second animation under the same name replaces the first, unlike the sprite frame cache,
    // which keeps the existing entry.
    cache->addAnimation(b, "x");
    EXPECT_EQ(cache->animationByName("x"), b);
    cache->removeAnimationByName("x");
    EXPECT_EQ(cache->animationByName("x"), nullptr);
}

TEST_F(SpriteTest, AnimateSplitTimesLoopsAndRestore) {
    GxArray* frames = GxArray::create();
    // The units add up to 5, so the frames start at 0, 1/5, 2/5 and 4/5 of a loop. One loop lasts
    // 5 * 0.1 = 0.5 seconds, and two loops last 1 second.
    const float units[] = {1, 1, 2, 1};
    std::vector<GxSpriteFrame*> sf;
    for (int i = 0; i < 4; ++i) {
        // Frame i starts at x = 8 * i, so the x of the shown rectangle tells which frame is up: 0,
        // 8, 16 or 24. The sprite itself starts at 40, which matches none of them.
        sf.push_back(GxSpriteFrame::createWithTexture(sheet(), GxRect(8.0f * i, 0, 8, 8), false,
                                                      GxPointZero, GxSize(8, 8)));
        GxAnimationFrame* f = new GxAnimationFrame();
        f->initWithSpriteFrame(sf.back(), units[i], nullptr);
        frames->addObject(f);
        // The array holds its own reference, so the one from new is dropped.
        f->release();
    }
    GxAnimation* anim = GxAnimation::create(frames, 0.1f, 2);
    anim->setRestoreOriginalFrame(true);
    GxAnimate* animate = GxAnimate::create(anim);
    EXPECT_EQ(animate->getSplitTimes(), (std::vector<float>{0, 0.2f, 0.4f, 0.8f}));
    EXPECT_FLOAT_EQ(animate->getDuration(), 1.0f);

    GxSprite* s = GxSprite::createWithTexture(sheet(), GxRect(40, 40, 8, 8));
    s->onEnter();
    s->runAction(animate);
    auto shown = [&] { return s->getTextureRect().origin.x; };
    // The argument is the fraction of the whole action, not seconds. With two loops, 0.125 * 2 =
    // 0.25, which lies between the split times 0.2 and 0.4.
    animate->update(0.125f);  // loop 0, t 0.25 -> frame 1
    EXPECT_FLOAT_EQ(shown(), 8);
    // 0.45 * 2 = 0.9 passes both 0.4 and 0.8 in one step, so the last frame reached, at x = 24,
    // must be the one left showing.
    animate->update(0.45f);  // t 0.9: frames 2 and 3 in turn
    EXPECT_FLOAT_EQ(shown(), 24);
    // 0.5 * 2 = 1.0 is the start of loop 1, so the position in the loop falls back to 0 and the
    // search for the next frame has to restart.
    animate->update(0.5f);  // second loop starts over at frame 0
    EXPECT_FLOAT_EQ(shown(), 0);
    animate->stop();  // as when it ends: the frame shown at the start comes back
    EXPECT_FLOAT_EQ(shown(), 40);

    // The reversed action gets its own animation, which must carry over the restore flag and not
    // fall back to a default.
    GxAnimate* rev = static_cast<GxAnimate*>(animate->reverse());
    ASSERT_NE(rev, nullptr);
    EXPECT_TRUE(rev->getAnimation()->getRestoreOriginalFrame());
    s->cleanup();
    s->onExit();
}

}  // namespace
