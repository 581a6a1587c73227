#pragma once
// The engine node that plays one ".sam" definition: it advances a fractional
// frame number with the frame rate, reports the end of the playing section
// and draws every object of the frame as a textured, coloured quad.

#include <string>

#include "engine/GxNode.h"
#include "gift/Classes/SamReader.h"

namespace gx {
class GxTexture2D;
}

namespace SwfAnim {

class SwfAnimNodeListener {
  public:
    virtual ~SwfAnimNodeListener() = default;
    virtual void OnAnimSectionEnd(int nodeId, const std::string& section) = 0;
};

class SwfAnimNode : public gx::GxNode {
  public:
    // Vertices of the shared arrays of one sheet draw call (682 quads);
    // larger frames are drawn in several calls.
    static constexpr size_t kSheetVertices = 4096;

    ~SwfAnimNode() override;

    // An autoreleased node, or null when the file cannot be loaded.
    static SwfAnimNode* create(const std::string& path, int id, SwfAnimNodeListener* listener);
    bool PlaySection(const std::string& name);

    void update(float dt) override;
    void draw() override;

    SamPlayState& playState() { return playState_; }
    int animState() const { return animState_; }
    bool usesSheet() const { return useSheet_; }
    void setSpeed(float speed) { speed_ = speed; }

  private:
    bool initWithFile(const std::string& path, int id, SwfAnimNodeListener* listener);
    void drawQuad(const SwfAnimObjDrawInfo& info, gx::gxV3F_C4B_T2F_Quad& quad);
    void flushSheet();

    int id_ = -1;
    SwfAnimNodeListener* listener_ = nullptr;
    SamPlayState playState_;
    int animState_ = -1;  // -1 not initialised, 0 idle, 1 playing, 2 held at a section end
    std::string sheetPlist_;
    bool useSheet_ = false;
    gx::GxTexture2D* sheetTexture_ = nullptr;  // held by the texture cache
    bool flipX_ = false;
    bool flipY_ = false;
    float speed_ = 1.0f;
};

}  // namespace SwfAnim
