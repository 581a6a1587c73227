#pragma once
// Reading ".sam" vector animations: the images they use, every frame as a
// list of placed objects, and named sections; plus the per-frame
// interpolation the player draws from.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SwfAnim {

struct SamMatrix {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major 3 x 3
    static SamMatrix identity() { return SamMatrix(); }
    static SamMatrix translation(float tx, float ty) {
        SamMatrix t;
        t.m[2] = tx;
        t.m[5] = ty;
        return t;
    }
};

struct SamColor {
    int red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const SamColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

SamMatrix multiply(const SamMatrix& b, const SamMatrix& a);        // b x a
SamMatrix multiplyAffine(const SamMatrix& b, const SamMatrix& a);  // b x a, bottom row (0, 0, 1)
void scaleRows(SamMatrix& m, float sx, float sy);
SamMatrix lerpAffine(const SamMatrix& p, const SamMatrix& q, float t);
SamColor lerpColor(const SamColor& p, const SamColor& q, float t);

struct SwfAnimObject {
    int objectNumber = 0;
    int imageIndex = 0;
    SamMatrix transform;
    SamColor color;
};

struct SwfAnimFrame {
    std::vector<SwfAnimObject> objects;  // ascending object number
};

struct SwfAnimLabel {
    std::string name;
    int startFrame = 0;
    int endFrame = 0;
};

struct SwfAnimImage {
    std::string spriteId;  // empty when the image is missing
    std::string name;
    int width = 0, height = 0;
    SamMatrix matrix;
};

struct SwfAnimMainDef {
    // The frames the file's bytes hold. A file cut short declares more: every
    // frame past its data is the last one held (nothing changes on stage), so
    // it is kept once; frameAt gives any frame up to endFrame.
    std::vector<SwfAnimFrame> frames;
    int startFrame = 0;
    int endFrame = 0;
    int frameRate = 0;
    std::vector<SwfAnimLabel> labels;
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<SwfAnimImage> images;

    int frameCount() const { return endFrame + 1; }
    const SwfAnimFrame& frameAt(int f) const {
        return frames[std::min(static_cast<size_t>(f), frames.size() - 1)];
    }
};

struct SamPlayState {
    std::string defKey;
    std::string section;
    int sectionLastFrame = 0;
    float frameCount = 0;
    float frame = 0;
    float frameRate = 0;
    float width = 0, height = 0;
    bool isValid = false;
};

struct SwfAnimObjDrawInfo {
    std::string spriteId;
    SamMatrix transform;
    SamColor color;
};

// Bounded reader over a whole file: past the end it reads zeros.
class BufferReader {
  public:
    virtual ~BufferReader() = default;
    void setData(const unsigned char* bytes, size_t size);
    int readByte();
    int readShort();
    int readLong();
    std::string readString();
    bool pastEnd() const { return bitPosition_ > bitLength_; }
    bool atEnd() const { return bitPosition_ >= bitLength_; }

  private:
    std::vector<unsigned char> data_;
    long long bitLength_ = 0;
    long long bitPosition_ = 0;
};

// The player's sprite registry, which turns an image file into a sprite
// identifier (empty when the image is missing) and forgets it again.
struct SpriteRegistryHooks {
    std::function<std::string(const std::string& file)> loadSprite;
    std::function<void(const std::string& spriteId)> unloadSprite;
};
void setSpriteRegistryHooks(SpriteRegistryHooks hooks);

using SamDefRegistry = std::map<std::string, std::unique_ptr<SwfAnimMainDef>>;
SamDefRegistry& defRegistry();
void destroyDefRegistry();

// Reads the file into registry[path]; false with a logged reason otherwise.
bool LoadSwfAnimMainDef(SamDefRegistry& registry, const std::string& path);
// The same over bytes already in memory; `path` names the definition and its
// folder holds the images.
bool LoadSwfAnimMainDefFromData(SamDefRegistry& registry, const std::string& path,
                                const unsigned char* bytes, size_t size);
// The last load failure's description ("Bad file format." and the like).
const std::string& lastLoadError();
const SwfAnimMainDef* findOrLoadDef(const std::string& path);
void UnloadSwfAnimMainDef(const std::string& path);

SamPlayState makePlayState(const std::string& path);
bool startSection(SamPlayState& state, const std::string& name);
void advanceFrame(SamPlayState& state, float dt, bool* sectionEnded);

void BeginIterateAnimObjDrawInfo();
bool IterateAnimObjDrawInfo(const SamPlayState& state, SwfAnimObjDrawInfo* info);

}  // namespace SwfAnim
