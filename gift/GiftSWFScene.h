#pragma once
// The animation gift with sound: a ".sam" player node that plays the section
// "mixed", then at each section end the next section "audio1", "audio2", ...
// together with the sound file of the same number beside the ".sam" file.

#include <string>
#include <vector>

#include "engine/GxLayer.h"
#include "engine/GxScene.h"
#include "gift/Classes/SwfAnimNode.h"

namespace gift {

// The sound calls of the scene; the default one is the engine's effects
// facade, tests put a recording one in its place.
class GiftSoundFacade {
  public:
    virtual ~GiftSoundFacade() = default;
    virtual void preloadEffect(const std::string& path);
    virtual void playEffect(const std::string& path, bool loop);
    virtual void stopAllEffects();
    virtual void unloadEffect(const std::string& path);
    virtual void end();
};

class GiftSWFScene : public gx::GxLayer, public SwfAnim::SwfAnimNodeListener {
  public:
    // Sounds are looked for up to this number ("audio99.mp3").
    static constexpr int kMaxSounds = 99;

    // Null when the file cannot be played. `count` is not used.
    static gx::GxScene* createScene(const std::string& samPath, int count);
    bool init(const std::string& samPath);

    float getDuration() const { return duration_; }
    void stopAnimation();
    void OnAnimSectionEnd(int nodeId, const std::string& section) override;

    SwfAnim::SwfAnimNode* node() const { return node_; }
    const std::vector<std::string>& audioFiles() const { return audioFiles_; }

    // Null puts the engine's facade back.
    static void setSoundFacade(GiftSoundFacade* facade);

  private:
    using gx::GxLayer::init;
    void loadSounds();
    void stopSounds();

    SwfAnim::SwfAnimNode* node_ = nullptr;  // a child of the layer
    float duration_ = 0;
    int audioIndex_ = 0;
    std::vector<std::string> audioFiles_;
    std::string samPath_;
    bool stopped_ = false;
};

}  // namespace gift
