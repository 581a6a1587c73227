/*
 * Plays one animation in the engine's scene. Loading brings in an optional sprite sheet first and
 * the definition second, because the definition's images are looked up among the sheet's frames;
 * the node then stays idle and undrawn until a section is started. While playing, update moves the
 * play state on, tells the listener of a section's end and then holds the last frame unless
 * another section was started. Drawing walks the frame's objects in order and gathers those on the
 * sheet in a vertex array shared by all nodes, so nodes have to be drawn one after another.
 */
#include "gift/Classes/SwfAnimNode.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxGLProgram.h"
#include "engine/GxShaderCache.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"
#include "engine/gxGLStateCache.h"
#include "engine/platform/GxMessageBox.h"
#include "gift/Classes/SamSpriteRegistry.h"
#include "platform/gl/GLDispatch.h"

namespace SwfAnim {

using namespace gx;

namespace {

// The definitions ask the registry for their images.
void InstallSpriteRegistry() {
    setSpriteRegistryHooks({[](const std::string& file) { return loadSprite(file); },
                            [](const std::string& id) { unloadSprite(id); }});
    // The sprites' textures belong to the engine's GL context: none may be
    // found again by the next engine, whose context knows other names.
    static bool purgedWithDirector = false;
    // Each node's load comes through here, so the flag lets the purge hook be chained just once;
    // otherwise every load would wrap it again and the chain would keep growing.
    if (purgedWithDirector) return;
    purgedWithDirector = true;
    GxDirectorGLHooks& hooks = GxDirector::glHooks();
    auto before = hooks.purgeCachesBeforeFileUtils;
    hooks.purgeCachesBeforeFileUtils = [before] {
        destroyDefRegistry();  // its definitions name the sprites
        destroySpriteRegistry();
        if (before) before();
    };
}

// clear() keeps the reserved room and draw() flushes before it is exceeded, so the vertices are
// not reallocated while a frame is gathered.
std::vector<gxV3F_C4B_T2F>& SheetVertices() {
    static std::vector<gxV3F_C4B_T2F> vertices = [] {
        std::vector<gxV3F_C4B_T2F> v;
        v.reserve(SwfAnimNode::kSheetVertices);
        return v;
    }();
    return vertices;
}

// Without the clamp the cast would wrap: 300 would turn into 44 instead of 255.
uint8_t ColourByte(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Gives GL pointers into client memory, which it reads only at the draw call: the vertices must
// stay in place until then, and no array buffer may be bound. Colour bytes are normalised, so 255
// reaches the shader as 1.0.
void PointAttributes(const gxV3F_C4B_T2F* base) {
    constexpr GLsizei kStride = sizeof(gxV3F_C4B_T2F);
    const char* p = reinterpret_cast<const char*>(base);
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, kStride,
                                  p + offsetof(gxV3F_C4B_T2F, vertices));
    plat::gl::VertexAttribPointer(kGxVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, kStride,
                                  p + offsetof(gxV3F_C4B_T2F, texCoords));
    plat::gl::VertexAttribPointer(kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                                  p + offsetof(gxV3F_C4B_T2F, colors));
}

// Keeps the dot so that an extension can be appended: "a/b.sam" gives "a/b.", and "b" gives "b.".
std::string UpToLastDot(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path + "." : path.substr(0, dot + 1);
}

}  // namespace

SwfAnimNode* SwfAnimNode::create(const std::string& path, int id, SwfAnimNodeListener* listener) {
    auto* node = new SwfAnimNode();
    if (!node->initWithFile(path, id, listener)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

SwfAnimNode::~SwfAnimNode() {
    if (useSheet_ && GxSpriteFrameCache::hasSharedSpriteFrameCache()) {
        GxSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(
            sheetPlist_.c_str());
    }
}

bool SwfAnimNode::initWithFile(const std::string& path, int id, SwfAnimNodeListener* listener) {
    InstallSpriteRegistry();
    sheetPlist_ = UpToLastDot(path) + "plist";

    GxFileUtils* files = GxFileUtils::sharedFileUtils();
    // The sheet is optional and is read here just to learn whether it exists, so notices are off
    // for the read and the earlier setting is put back.
    bool notify = files->getNotifyFlag();
    files->setNotifyFlag(false);
    unsigned long size = 0;
    unsigned char* sheet = files->getFileData(sheetPlist_.c_str(), "rb", &size);
    files->setNotifyFlag(notify);
    if (sheet) {
        delete[] sheet;
        GxSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheetPlist_.c_str());
        sheetTexture_ =
            GxTextureCache::sharedTextureCache()->addImage((UpToLastDot(path) + "png").c_str());
        useSheet_ = sheetTexture_ != nullptr;
    }

    beginSpriteLoads();
    playState_ = makePlayState(path);
    if (!playState_.isValid) {
        destroySpriteRegistry();  // images a failed load had already taken
        char text[256];
        std::snprintf(text, sizeof text, "Can't load the SwfAnim %s.", path.c_str());
        GxMessageBox(text, "Error");
        return false;
    }
    // Pixels to points: an animation 640 pixels wide at scale factor 2 gets a content width of
    // 320.
    float s = GxDirector::sharedDirector()->getContentScaleFactor();
    setContentSize(GxSize(playState_.width / s, playState_.height / s));
    id_ = id;
    listener_ = listener;
    animState_ = 0;
    flipX_ = flipY_ = false;
    speed_ = 1.0f;
    setShaderProgram(
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor));
    scheduleUpdate();
    setAnchorPoint(GxPoint(0.5f, 0.5f));
    return true;
}

// A section that cannot be started leaves animState_ as it was; one that can also sets a node held
// in state 2 playing again.
bool SwfAnimNode::PlaySection(const std::string& name) {
    if (animState_ == -1 || name.empty()) return false;
    bool ok = startSection(playState_, name);
    if (ok) {
        animState_ = 1;
        GxDirector::sharedDirector()->setNextDeltaTimeZero(true);
    }
    return ok;
}

void SwfAnimNode::update(float dt) {
    if (animState_ != 1) return;
    bool ended = false;
    float rate = playState_.frameRate;
    // Speed scales the rate for this one step: 30 at speed 2 advances as 60. Putting the rate back
    // keeps the factor from multiplying up step after step.
    playState_.frameRate = rate * speed_;
    advanceFrame(playState_, dt, &ended);
    playState_.frameRate = rate;
    if (ended && listener_) listener_->OnAnimSectionEnd(id_, playState_.section);
    // Nobody started another section: hold the section's last frame rather
    // than run past the definition.
    if (playState_.isValid && animState_ == 1 &&
        static_cast<int>(playState_.frame) > playState_.sectionLastFrame) {
        // With a last frame of 20, 20.7 still counts as frame 20 and plays on, while 21.0 is set
        // back to 20. State 2 stops update() but draw() goes on showing that frame.
        playState_.frame = static_cast<float>(playState_.sectionLastFrame);
        animState_ = 2;
    }
}

void SwfAnimNode::drawQuad(const SwfAnimObjDrawInfo& info, gxV3F_C4B_T2F_Quad& quad) {
    float s = GxDirector::sharedDirector()->getContentScaleFactor();
    const GxSize& size = getContentSize();
    SamMatrix m = info.transform;
    // Turns a y offset from the top edge into one from the bottom, in pixels, before the scaling
    // to points. With a height of 100 points and factor 2, an offset of 50 becomes 150 pixels,
    // then 75 points.
    m.m[5] = size.height * s - m.m[5];
    scaleRows(m, 1 / s, 1 / s);
    gxColor4B colour{ColourByte(info.color.red), ColourByte(info.color.green),
                     ColourByte(info.color.blue), ColourByte(info.color.alpha)};
    for (gxV3F_C4B_T2F* v : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
        // Both old coordinates are kept, since the y row still needs x after it has been
        // overwritten.
        float x = v->vertices.x, y = v->vertices.y;
        v->vertices.x = m.m[0] * x + m.m[1] * y + m.m[2];
        v->vertices.y = m.m[3] * x + m.m[4] * y + m.m[5];
        if (flipX_) v->vertices.x = size.width * s - v->vertices.x;
        if (flipY_) v->vertices.y = size.height * s - v->vertices.y;
        v->colors = colour;
    }
}

void SwfAnimNode::flushSheet() {
    std::vector<gxV3F_C4B_T2F>& vertices = SheetVertices();
    if (vertices.empty() || !sheetTexture_) return;
    gxGLBindTexture2D(sheetTexture_->getName());
    PointAttributes(vertices.data());
    plat::gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    GxDirector::drawCounter()++;
    vertices.clear();
}

void SwfAnimNode::draw() {
    if (animState_ == 0 || animState_ == -1 || !playState_.isValid) return;
    GxGLProgram* program = getShaderProgram();
    if (!program) return;
    gxGLEnable(static_cast<gxGLServerState>(m_eGLServerState));
    program->use();
    program->setUniformsForBuiltins();
    gxGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_PosColorTex);

    std::vector<gxV3F_C4B_T2F>& vertices = SheetVertices();
    vertices.clear();
    BeginIterateAnimObjDrawInfo();
    SwfAnimObjDrawInfo info;
    while (IterateAnimObjDrawInfo(playState_, &info)) {
        if (info.spriteId.empty()) continue;
        const SwfAnimSprite* sprite = findSprite(info.spriteId);
        if (!sprite) continue;
        // A copy, because drawQuad works in place and the registry's quad must stay untransformed
        // for later draws.
        gxV3F_C4B_T2F_Quad quad = sprite->quad;
        drawQuad(info, quad);
        if (useSheet_ && sprite->texture == sheetTexture_) {
            // After 682 quads the array holds 4092 vertices; six more would make 4098, so these
            // are drawn first.
            if (vertices.size() + 6 > kSheetVertices) flushSheet();
            for (const gxV3F_C4B_T2F* v :
                 {&quad.tl, &quad.bl, &quad.tr, &quad.tr, &quad.bl, &quad.br}) {
                vertices.push_back(*v);
            }
            continue;
        }
        flushSheet();  // keeps the drawing order of the objects
        gxGLBindTexture2D(sprite->texture->getName());
        // Draws the four corners as one strip, which relies on their lying in memory as tl, bl,
        // tr, br.
        PointAttributes(&quad.tl);
        plat::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        GxDirector::drawCounter()++;
    }
    if (useSheet_) flushSheet();
}

}  // namespace SwfAnim
