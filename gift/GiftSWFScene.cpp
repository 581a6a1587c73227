/*
 * Plays a ".sam" animation as a chain of sections with sounds. init starts the first section and
 * collects the numbered sound files; after that the node's section-end callback drives the play,
 * starting the next section with its sound until none is left, and then stopAnimation frees
 * sounds, definition and textures. Sound calls go through a replaceable facade.
 */
#include "gift/GiftSWFScene.h"

#include <cstdio>

#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxTextureCache.h"
#include "sound/sfx/SfxPlayer.h"

namespace gift {

using namespace gx;

namespace {

// Not owned: a facade set here must live until another one or null replaces it.
GiftSoundFacade* s_facade = nullptr;  // null: the engine's facade

GiftSoundFacade& Sound() {
    static GiftSoundFacade engineFacade;
    return s_facade ? *s_facade : engineFacade;
}

}  // namespace

void GiftSoundFacade::preloadEffect(const std::string& path) {
    sfx::SfxPlayer::preloadEffect(path.c_str());
}
void GiftSoundFacade::playEffect(const std::string& path, bool loop) {
    sfx::SfxPlayer::playEffect(path.c_str(), loop);
}
void GiftSoundFacade::stopAllEffects() {
    sfx::SfxPlayer::stopAllEffects();
}
void GiftSoundFacade::unloadEffect(const std::string& path) {
    sfx::SfxPlayer::unloadEffect(path.c_str());
}
void GiftSoundFacade::end() {
    sfx::SfxPlayer::end();
}

void GiftSWFScene::setSoundFacade(GiftSoundFacade* facade) {
    s_facade = facade;
}

GxScene* GiftSWFScene::createScene(const std::string& samPath, int) {
    GxScene* scene = GxScene::create();
    auto* layer = new GiftSWFScene();
    if (!scene || !layer->init(samPath)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

bool GiftSWFScene::init(const std::string& samPath) {
    if (!GxLayer::init()) return false;
    GxDirector* director = GxDirector::sharedDirector();
    float s = director->getContentScaleFactor();
    GxSize win = director->getWinSize();
    // Set before loadSounds, which looks for the sound files beside this path.
    samPath_ = samPath;

    SwfAnim::SwfAnimNode* node = SwfAnim::SwfAnimNode::create(samPath, 0, this);
    if (!node) return false;
    // A definition without frame rate would never reach its end.
    if (node->playState().frameRate <= 0 || !node->PlaySection("mixed")) {
        // The definition and its sprites go with the failed scene.
        SwfAnim::UnloadSwfAnimMainDef(samPath);
        return false;
    }
    node_ = node;
    // 120 frames at a rate of 24 give 5 + 0.5 = 5.5 seconds.
    duration_ = node->playState().frameCount / node->playState().frameRate + 0.5f;
    // Factor 2 with 480 points gives c = 1.5 and a height of about 255.3; the height follows the
    // width's scale, not the window's height.
    float c = static_cast<float>(static_cast<double>(s) * win.width / 640);
    node->setPosition(GxPoint(win.width * 0.5f, static_cast<float>(c * 170.2127659574468)));
    node->setScale(c);
    addChild(node);
    loadSounds();
    return true;
}

void GiftSWFScene::loadSounds() {
    GxFileUtils* files = GxFileUtils::sharedFileUtils();
    for (int k = 1; k <= kMaxSounds; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "audio%d.mp3", k);
        std::string file = files->pathBesideFile(name, samPath_.c_str());
        FILE* f = std::fopen(file.c_str(), "rb");
        // The first gap ends the search: with files 1, 2 and 4 only two are kept. So file k sits
        // at index k - 1, which OnAnimSectionEnd relies on.
        if (!f) break;
        std::fclose(f);
        audioFiles_.push_back(file);
        Sound().preloadEffect(file);
    }
}

// Which section ended does not matter, only audioIndex_. With two files, the end of "mixed" starts
// "audio1", its end "audio2", and the end of that stops the animation. A missing section stops it
// too, even with sounds left.
void GiftSWFScene::OnAnimSectionEnd(int, const std::string&) {
    if (audioIndex_ < static_cast<int>(audioFiles_.size())) {
        char name[32];
        std::snprintf(name, sizeof name, "audio%d", audioIndex_ + 1);
        if (node_->PlaySection(name)) {
            Sound().playEffect(audioFiles_[audioIndex_], false);
            audioIndex_ += 1;
            return;
        }
    }
    stopAnimation();
}

void GiftSWFScene::stopSounds() {
    // Stopped first, so no effect is still playing when its file is unloaded.
    Sound().stopAllEffects();
    for (const std::string& file : audioFiles_) Sound().unloadEffect(file);
}

void GiftSWFScene::stopAnimation() {
    // A second stop stops no sound and unloads nothing more; it only ends
    // the audio facade again.
    if (node_) node_->playState().isValid = false;
    bool first = !stopped_;
    // Set before the calls below, so a stop reached from within them counts as a second one.
    stopped_ = true;
    if (first) stopSounds();
    Sound().end();
    if (first) {
        // The definition goes first, so textures that nothing else holds count as unused in the
        // next call.
        SwfAnim::UnloadSwfAnimMainDef(samPath_);
        GxTextureCache::sharedTextureCache()->removeUnusedTextures();
    }
}

}  // namespace gift
