#pragma once
// Runs one gift scene headless: the engine's application object, a GL view
// over a parent view, the director at 1/30 s on the display link, and the
// same teardown a gift view does when it stops. Used by the render tool and
// the tests; frames can be read back.

#include <memory>
#include <string>

#include "engine/GxScene.h"
#include "platform/gl/GLSurface.h"
#include "platform/ui/View.h"

namespace gx {
class EAGLView;
class GxApplication;
}  // namespace gx

namespace gift {

enum class GiftKind { Gif, Particle, Shape, Sequence, Swf };

// "gif", "particle", "shape", "sequence", "swf"; false for another word.
bool giftKindFromName(const std::string& name, GiftKind* kind);

class GiftSceneHost {
  public:
    GiftSceneHost();
    ~GiftSceneHost();
    GiftSceneHost(const GiftSceneHost&) = delete;
    GiftSceneHost& operator=(const GiftSceneHost&) = delete;

    // Brings the engine up over a parent of w x h points; false without GL.
    bool start(int width, int height);
    // Makes the scene of a gift kind from its resource path (a GIF, an icon,
    // a sequence XML, a ".sam") and runs it; false when no scene could be
    // made. The GIF's end is reported to playEnded().
    bool runGift(GiftKind kind, const std::string& path, int count);
    void runScene(gx::GxScene* scene);
    // Pumps the main run loop until `frames` more frames were drawn; false
    // when that takes longer than `timeout` seconds of clock time.
    bool runFrames(unsigned int frames, double timeout = 30);
    plat::gl::Frame lastFrame();
    // The layer of the running scene (the gift's own node), or null.
    gx::GxNode* giftLayer();
    // Tears the engine down as a gift view does when it stops; once.
    void stop();

    bool playEnded() const { return playEndCount_ > 0; }
    int playEndCount() const { return playEndCount_; }
    bool running() const { return app_ != nullptr; }

  private:
    static void onPlayEnded(void* context);

    std::unique_ptr<gx::GxApplication> app_;
    std::shared_ptr<::ui::View> parent_;
    gx::EAGLView* view_ = nullptr;
    GiftKind kind_ = GiftKind::Particle;
    int playEndCount_ = 0;
};

// The first entry of a package folder whose name ends with `extension`, in
// name order (the same on every file system); empty when there is none.
std::string firstPackageEntry(const std::string& folder, const std::string& extension);

}  // namespace gift
