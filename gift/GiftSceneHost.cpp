/*
 * Drives the engine through one gift scene. start() builds the application object and GL view and
 * wires them to the shared director, runGift() or runScene() gives the director a scene,
 * runFrames() pumps the run loop while it draws, and stop() unwinds everything. app_ doubles as
 * the started flag that start(), runFrames(), giftLayer() and stop() test first. A scene should be
 * run only after start() has succeeded, because that is where the director gets its view and frame
 * size.
 */
#include "gift/GiftSceneHost.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/GxDirector.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxApplication.h"
#include "engine/platform/GxEGLView.h"
#include "gift/GiftGifScene.h"
#include "gift/GiftParticleScene.h"
#include "gift/GiftSWFScene.h"
#include "gift/GiftSequenceScene.h"
#include "gift/GiftShapeScene.h"
#include "platform/foundation/RunLoop.h"

namespace gift {

using namespace gx;

namespace {

class HostApplication : public GxApplication {
  public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

}  // namespace

// The comparison is exact, so "GIF" is not "gif". On false, *kind keeps the value it had.
bool giftKindFromName(const std::string& name, GiftKind* kind) {
    static const struct {
        const char* name;
        GiftKind kind;
    } kKinds[] = {{"gif", GiftKind::Gif},
                  {"particle", GiftKind::Particle},
                  {"shape", GiftKind::Shape},
                  {"sequence", GiftKind::Sequence},
                  {"swf", GiftKind::Swf}};
    for (const auto& k : kKinds) {
        if (name == k.name) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

std::string firstPackageEntry(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec passed, a folder that cannot be opened gives an empty loop instead of an exception,
    // and the result is then the empty string.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The length test comes first because the subtraction below is unsigned and would wrap for
        // a name shorter than the extension.
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            names.push_back(name);
        }
    }
    if (names.empty()) return "";
    std::sort(names.begin(), names.end());
    return folder + "/" + names.front();
}

GiftSceneHost::GiftSceneHost() = default;

GiftSceneHost::~GiftSceneHost() {
    stop();
}

bool GiftSceneHost::start(int width, int height) {
    // A second start() while running changes nothing: the first size stays and the play-end count
    // is not reset.
    if (app_) return true;
    playEndCount_ = 0;
    app_ = std::make_unique<HostApplication>();
    app_->run();
    auto view =
        EAGLView::viewWithFrame(GxRect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                                kEAGLColorFormatRGBA8, 0, false, nullptr, false, 0);
    if (!view) {
        app_.reset();
        return false;
    }
    view->renderer()->surface().SetCaptureOnPresent(true);
    parent_ = std::make_shared<::ui::View>(::ui::Rect(0, 0, width, height));
    parent_->addSubview(view);
    // view_ is a bare pointer that relies on parent_ to keep the view alive, so stop() clears it
    // before it releases parent_.
    view_ = view.get();
    GxDirector* director = GxDirector::sharedDirector();
    GxEGLView* glView = GxEGLView::sharedOpenGLView();
    director->setOpenGLView(glView);
    // The view is sized in points but the engine in pixels: 320 points at a scale factor of 2
    // become 640. Frame and design size get the same numbers, so scene coordinates are pixels too.
    int w = static_cast<int>(width * view_->contentScaleFactor());
    int h = static_cast<int>(height * view_->contentScaleFactor());
    glView->setFrameSize(static_cast<float>(w), static_cast<float>(h));
    glView->setDesignResolutionSize(static_cast<float>(w), static_cast<float>(h),
                                    kResolutionNoBorder);
    director->setAnimationInterval(1.0 / 30);
    view_->layoutIfNeeded();
    return true;
}

// The callback is static, so the host travels as the context pointer given to the GIF scene. The
// host must therefore outlive that scene.
void GiftSceneHost::onPlayEnded(void* context) {
    static_cast<GiftSceneHost*>(context)->playEndCount_ += 1;
}

bool GiftSceneHost::runGift(GiftKind kind, const std::string& path, int count) {
    // Stored before the scene exists, because stop() reads it to decide whether there is an SWF
    // animation to stop.
    kind_ = kind;
    GxScene* scene = nullptr;
    switch (kind) {
        case GiftKind::Gif:
            scene = GiftGifScene::createScene(path, count, &GiftSceneHost::onPlayEnded, this);
            break;
        case GiftKind::Particle:
            scene = GiftParticleScene::createScene(path, count);
            break;
        case GiftKind::Shape:
            scene = GiftShapeScene::createScene(path, count);
            break;
        case GiftKind::Sequence:
            scene = GiftSequenceScene::createScene(path, count);
            break;
        case GiftKind::Swf:
            scene = GiftSWFScene::createScene(path, count);
            break;
    }
    if (!scene) return false;
    runScene(scene);
    return true;
}

void GiftSceneHost::runScene(GxScene* scene) {
    GxDirector::sharedDirector()->runWithScene(scene);
}

bool GiftSceneHost::runFrames(unsigned int frames, double timeout) {
    if (!app_) return false;
    GxDirector* director = GxDirector::sharedDirector();
    // The target is relative to frames already drawn: at 120 total, a request for 30 waits until
    // the director reports 150.
    unsigned int target = director->getTotalFrames() + frames;
    return plat::RunLoop::Main().RunUntil([&] { return director->getTotalFrames() >= target; },
                                          timeout);
}

plat::gl::Frame GiftSceneHost::lastFrame() {
    return view_ ? view_->renderer()->surface().LastPresentedFrame() : plat::gl::Frame();
}

GxNode* GiftSceneHost::giftLayer() {
    if (!app_) return nullptr;
    GxDirector* director = GxDirector::sharedDirector();
    // A scene given to the director runs from its next frame on.
    GxScene* scene =
        director->getRunningScene() ? director->getRunningScene() : director->getNextScene();
    if (!scene || scene->getChildrenCount() == 0) return nullptr;
    return static_cast<GxNode*>(scene->getChildren()->objectAtIndex(0));
}

void GiftSceneHost::stop() {
    if (!app_) return;
    if (kind_ == GiftKind::Swf) {
        // This must come before end(), since giftLayer() finds the layer through the director's
        // scene. The cast yields null when the scene holds some other layer.
        if (auto* layer = dynamic_cast<GiftSWFScene*>(giftLayer())) layer->stopAnimation();
    }
    GxDirector* director = GxDirector::sharedDirector();
    director->end();
    // One more pass is run by hand after end(), while the view and application still exist for
    // whatever the director does in it.
    director->mainLoop();
    view_ = nullptr;
    parent_.reset();
    app_.reset();
}

}  // namespace gift
