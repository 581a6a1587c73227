/*
 * Builds a scene where each point of a shape becomes one icon sprite flying to its place. init()
 * reads the points in shape coordinates, converts them in place to window coordinates, draws a
 * random start point for each, and then creates the sprites in one batch node. startPoints_ and
 * targetPoints_ run in parallel, so index i means the same sprite in both. The file readers return
 * what they could read, and an empty list still makes a scene, just without sprites.
 */
#include "gift/GiftShapeScene.h"

#include <json-parser/json.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/GxActionEase.h"
#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteBatchNode.h"
#include "platform/foundation/Log.h"

namespace gift {

using namespace gx;

namespace {

// Shape coordinates far outside the area are damage, not shapes.
constexpr long kMaxCoordinate = 1000000;

// Ties an exact gift count to its shape resource; 51, for instance, matches nothing and does not
// fall back to 50.
struct ShapeFile {
    int count;
    const char* name;
};
constexpr ShapeFile kBuiltinShapes[] = {
    {50, "shapes/v.xml"},       {99, "shapes/xin.xml"},     {100, "shapes/xiaolian.xml"},
    {300, "shapes/love.xml"},   {520, "shapes/v520.xml"},   {999, "shapes/x.xml"},
    {1314, "shapes/v1314.xml"}, {3344, "shapes/v3344.xml"},
};

// An integer attribute; absent or not a number counts as 0.
int IntAttribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return 0;
    long v = std::strtol(reinterpret_cast<const char*>(value), nullptr, 10);
    xmlFree(value);
    // Clamping happens before the narrowing to int, and it also keeps the later x minus leftWidth
    // within two million either way, far from int overflow.
    if (v > kMaxCoordinate) v = kMaxCoordinate;
    if (v < -kMaxCoordinate) v = -kMaxCoordinate;
    return static_cast<int>(v);
}

bool IsElement(xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The first member with the name decides. Unlike the XML attributes, a value out of range is
// refused rather than clamped, and *out is written only on success.
bool IntegerMember(const json_value& object, const char* name, int* out) {
    for (unsigned int i = 0; i < object.u.object.length; ++i) {
        const json_object_entry& e = object.u.object.values[i];
        if (std::strcmp(e.name, name) != 0) continue;
        if (e.value->type != json_integer) return false;
        json_int_t v = e.value->u.integer;
        if (v > kMaxCoordinate || v < -kMaxCoordinate) return false;
        *out = static_cast<int>(v);
        return true;
    }
    return false;
}

}  // namespace

std::string GiftShapeScene::builtinShapeFile(int count) {
    for (const ShapeFile& s : kBuiltinShapes) {
        if (s.count == count) return s.name;
    }
    return "";
}

std::vector<GxPoint> GiftShapeScene::readShapeXml(const std::string& path) {
    std::vector<GxPoint> points;
    // No network and no entity expansion: a shape file is data only.
    xmlDoc* doc =
        xmlReadFile(path.c_str(), nullptr,
                    XML_PARSE_NOBLANKS | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) return points;
    xmlNode* root = xmlDocGetRootElement(doc);
    // Only the root's first child is looked at. XML_PARSE_NOBLANKS matters here, because
    // indentation kept as a text node would stand in front of the list element.
    xmlNode* list = root ? root->children : nullptr;
    if (IsElement(list, "points")) {
        int leftWidth = IntAttribute(list, "leftWidth");
        for (xmlNode* p = list->children; p && points.size() < kMaxShapePoints; p = p->next) {
            if (!IsElement(p, "point")) continue;
            // leftWidth is the left margin of the drawing: x 120 with leftWidth 20 is stored as
            // 100.
            points.emplace_back(static_cast<float>(IntAttribute(p, "x") - leftWidth),
                                static_cast<float>(IntAttribute(p, "y")));
        }
    }
    xmlFreeDoc(doc);
    return points;
}

std::vector<GxPoint> GiftShapeScene::readShapeJson(const std::string& path) {
    std::vector<GxPoint> points;
    std::string text;
    if (!gxReadRegularFile(path, GxFileUtils::kMaxFileSize, &text)) return points;
    json_value* root = json_parse(text.data(), text.size());
    if (!root) return points;
    if (root->type == json_array) {
        for (unsigned int i = 0; i < root->u.array.length && points.size() < kMaxShapePoints; ++i) {
            const json_value* item = root->u.array.values[i];
            int x = 0, y = 0;
            if (item->type != json_object || !IntegerMember(*item, "x", &x) ||
                !IntegerMember(*item, "y", &y)) {
                // A bad item ends the list but keeps the points before it: if the third of five is
                // damaged, two are returned. The XML reader instead skips elements that are not
                // points.
                break;
            }
            points.emplace_back(static_cast<float>(x), static_cast<float>(y));
        }
    }
    json_value_free(root);
    return points;
}

GxScene* GiftShapeScene::createScene(const std::string& iconPath, int count,
                                     const char* shapeFile) {
    GxScene* scene = GxScene::create();
    auto* layer = new GiftShapeScene();
    if (!scene || !layer->init(iconPath, count, shapeFile)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

void GiftShapeScene::loadShape(int count, const char* shapeFile) {
    if (shapeFile) {
        std::string name = shapeFile;
        size_t dot = name.rfind('.');
        // The match is case-sensitive, and any other extension, or none, is read as XML. A given
        // file is opened under the name as passed, while a built-in one is first resolved by the
        // file utilities.
        if (dot != std::string::npos && name.compare(dot, std::string::npos, ".json") == 0) {
            targetPoints_ = readShapeJson(name);
        } else {
            targetPoints_ = readShapeXml(name);
        }
        return;
    }
    std::string builtin = builtinShapeFile(count);
    if (builtin.empty()) return;
    targetPoints_ =
        readShapeXml(GxFileUtils::sharedFileUtils()->fullPathForFilename(builtin.c_str()));
}

GiftShapeScene::Layout GiftShapeScene::fitShapeToWindow(float w, float h,
                                                        std::vector<GxPoint>& points) {
    Layout l;
    // A window that holds the whole area never enlarges it: 1005 x 700 keeps scale 1 and gets
    // offsets of 100 and 100.
    if (w >= kShapeAreaWidth && h >= kShapeAreaHeight) {
        l.offsetX = (w - kShapeAreaWidth) * 0.5f;
        l.offsetY = (h - kShapeAreaHeight) * 0.5f;
    } else if (w / kShapeAreaWidth < h / kShapeAreaHeight) {
        // Width is the tighter side. A window of 402.5 x 450 gives scale 0.5, a shape height of
        // 250 and offsetY 100.
        l.scale = w / kShapeAreaWidth;
        l.offsetY = (h - static_cast<int>(w / kShapeAreaWidth * kShapeAreaHeight)) * 0.5f;
    } else {
        // Height is the tighter side. For 1000 x 250 the scale is 0.5, the width 402.5 is cut to
        // 402, and offsetX becomes 299.
        l.scale = h / kShapeAreaHeight;
        l.offsetX = (w - static_cast<int>(h / kShapeAreaHeight * kShapeAreaWidth)) * 0.5f;
    }
    for (GxPoint& p : points) {
        // Subtracting y from the area height flips the axis. With scale 0.5, offsetX 299 and
        // offsetY 0, the point (100, 50) lands at (349, 225).
        p = GxPoint(l.offsetX + l.scale * p.x, l.offsetY + l.scale * (kShapeAreaHeight - p.y));
    }
    return l;
}

GxPoint GiftShapeScene::startPoint(const Layout& l, size_t i, size_t n, float r) {
    // The index picks the band, so n must not be 0. Of 100 points, 0 to 25 start on the left, 26
    // to 50 above, 51 to 75 on the right and 76 to 99 below.
    float f = static_cast<float>(i) / static_cast<float>(n);
    float g = l.scale;
    // One draw sets both coordinates, so the starts in a band lie on a slanted line. At scale 1, r
    // of 0.5 gives 135 left of the area and 250 up.
    if (f <= 0.25f) return GxPoint(l.offsetX - g * (200 * r + 35), l.offsetY + g * 500 * r);
    if (f <= 0.5f) return GxPoint(l.offsetX + g * 805 * r, l.offsetY + g * (200 * r + 535));
    if (f <= 0.75f) return GxPoint(l.offsetX + g * (200 * r + 805), l.offsetY + g * 500 * r);
    return GxPoint(l.offsetX + g * 805 * r, l.offsetY - g * 200 * r);
}

bool GiftShapeScene::init(const std::string& iconPath, int count, const char* shapeFile) {
    if (!GxLayerColor::init()) return false;
    loadShape(count, shapeFile);
    GxDirector* director = GxDirector::sharedDirector();
    GxSize win = director->getWinSize();
    // Needs the points from loadShape() and must run once per load, because it overwrites them and
    // a second pass would transform them again.
    Layout layout = fitShapeToWindow(win.width, win.height, targetPoints_);
    shapeScale_ = layout.scale;
    offsetX_ = layout.offsetX;
    offsetY_ = layout.offsetY;
    for (size_t i = 0; i < targetPoints_.size(); ++i) {
        float r = static_cast<float>(std::rand() / 2147483648.0);  // one draw per point
        startPoints_.push_back(startPoint(layout, i, targetPoints_.size(), r));
    }

    float s = director->getContentScaleFactor();
    GxSpriteBatchNode* batch =
        GxSpriteBatchNode::create(iconPath.c_str(), static_cast<unsigned int>(startPoints_.size()));
    if (!batch) {
        plat::Logf(plat::LogLevel::Warning, "gift", "shape icon %s cannot be loaded",
                   iconPath.c_str());
        return false;
    }
    batch->setPosition(GxPoint(0, 0));
    addChild(batch);
    float scale = static_cast<float>(static_cast<double>(s) * win.width / 640);
    for (size_t i = 0; i < startPoints_.size(); ++i) {
        // Children of a batch node have to share its texture, so the sprite takes it from the
        // batch instead of loading the icon again.
        GxSprite* sprite = GxSprite::createWithTexture(batch->getTexture());
        if (!sprite) continue;
        sprite->setPosition(startPoints_[i]);
        sprite->setScale(scale);
        batch->addChild(sprite);
        // Every move lasts 3 seconds whatever its distance, so the icons arrive together and
        // complete the shape at one moment.
        sprite->runAction(GxEaseIn::create(GxMoveTo::create(3.0f, targetPoints_[i]), 1.5f));
    }
    return true;
}

}  // namespace gift
