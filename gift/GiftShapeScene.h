#pragma once
// The shape gift: copies of the gift's small icon fly in from outside the
// shape area and settle into a shape (a heart, a smiley, letters, numbers).

#include <string>
#include <vector>

#include "engine/GxGeometry.h"
#include "engine/GxLayer.h"
#include "engine/GxScene.h"

namespace gift {

// Shape files hold points in an area this wide and high, y downwards.
inline constexpr float kShapeAreaWidth = 805;
inline constexpr float kShapeAreaHeight = 500;
// Each point becomes a sprite: shapes with more points are cut here.
inline constexpr size_t kMaxShapePoints = 4096;

class GiftShapeScene : public gx::GxLayerColor {
  public:
    ~GiftShapeScene() override = default;

    // Null when the layer cannot be made. Without a shape file the built-in
    // shape of `count` is used.
    static gx::GxScene* createScene(const std::string& iconPath, int count,
                                    const char* shapeFile = nullptr);
    bool init(const std::string& iconPath, int count, const char* shapeFile);

    // The resource name of the built-in shape of a gift count; empty for a
    // count without one.
    static std::string builtinShapeFile(int count);
    // Points of a shape file (".json" by its extension, else XML), in shape
    // coordinates; nothing for a missing or damaged file.
    static std::vector<gx::GxPoint> readShapeXml(const std::string& path);
    static std::vector<gx::GxPoint> readShapeJson(const std::string& path);

    float shapeScale() const { return shapeScale_; }
    float offsetX() const { return offsetX_; }
    float offsetY() const { return offsetY_; }
    const std::vector<gx::GxPoint>& startPoints() const { return startPoints_; }
    const std::vector<gx::GxPoint>& targetPoints() const { return targetPoints_; }

    struct Layout {
        float scale = 1.0f;
        float offsetX = 0;
        float offsetY = 0;
    };
    // Fits the shape area into a window of w x h points, centred, and turns
    // the points into window coordinates (y upwards).
    static Layout fitShapeToWindow(float w, float h, std::vector<gx::GxPoint>& points);
    // The start point of target i of n for a random draw r in [0, 1): in
    // four bands around the area, left, above, right, below.
    static gx::GxPoint startPoint(const Layout& layout, size_t i, size_t n, float r);

  private:
    using gx::GxLayerColor::init;
    void loadShape(int count, const char* shapeFile);

    float shapeScale_ = 1.0f;
    float offsetX_ = 0;
    float offsetY_ = 0;
    std::vector<gx::GxPoint> startPoints_;
    std::vector<gx::GxPoint> targetPoints_;
};

}  // namespace gift
