#pragma once
// Frame-by-frame gift animations described by an XML file: sprite-sheet
// property lists and, per animation, a name, a delay per frame and the
// sprite-frame names in play order.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/GxSAXParser.h"

namespace gx {
class GxAnimate;
}

namespace gift {

// One instance at a time, made when first needed and destroyed by its user.
template <class T>
struct Singleton {
    static T* t;
    static T* instance() {
        if (!t) t = new T();
        return t;
    }
    static void destroy() {
        delete t;
        t = nullptr;
    }
};
template <class T>
T* Singleton<T>::t = nullptr;

struct Animate {
    std::string name;
    float delay = 0;  // seconds per frame
    bool flipX = false;
    bool flipY = false;
    std::vector<std::string> spriteFrames;
};

class AnimateSaxDelegator : public gx::GxSAXDelegator {
  public:
    enum State { None, Plist, Animation, Name, Delay, FlipX, FlipY, SpriteFrame };

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

    State state = None;
    std::vector<std::string> plists;
    std::vector<Animate> animates;
};

class SequenceAnimLoader {
  public:
    // A delay above this many seconds per frame is taken as this.
    static constexpr float kMaxFrameDelay = 10.0f;

    // Loads the sheets and animations of the file; the total play time of its
    // animations in seconds (0 for an unreadable file).
    float loadAnimations(const std::string& path);
    // An autoreleased action for a cached animation, or null.
    gx::GxAnimate* getAnimate(const std::string& name);
    // Undoes what loadAnimations of the same path added.
    void freeAnimations(const std::string& path);

    const std::map<std::string, Animate>& animatesByName() const { return animatesByName_; }

  private:
    std::map<std::string, Animate> animatesByName_;
    std::map<std::string, std::vector<std::string>> plistsByFile_;
    std::map<std::string, std::set<std::string>> animationNamesByFile_;
};

}  // namespace gift
