/*
 * Parses the bytes of an animation into a SwfAnimMainDef and works out what to draw at a given
 * moment of it. Loading runs from the file through BufferReader into a definition, which enters
 * the shared registry under its path once parsing has succeeded. A SamPlayState holds that path,
 * not a pointer, so the definition is looked up again when needed. A player calls makePlayState,
 * startSection if it wants a named section, and advanceFrame as time passes; to draw, it calls
 * BeginIterateAnimObjDrawInfo and then IterateAnimObjDrawInfo until that returns false. The
 * registry, hooks, last error and iteration cursor are static state shared by all callers.
 */
#include "gift/Classes/SamReader.h"

#include <algorithm>
#include <cmath>

#include "engine/GxFileUtils.h"
#include "gift/GiftPaths.h"
#include "platform/foundation/Log.h"

namespace SwfAnim {
namespace {

constexpr int kMagic = 0x2E53414D;
// Every frame the file holds keeps a copy of the whole stage; a file that
// would need more object copies than this in all is refused.
constexpr size_t kMaxObjectCopies = 1u << 20;

SpriteRegistryHooks& Hooks() {
    static SpriteRegistryHooks hooks;
    return hooks;
}

std::string& LastError() {
    static std::string text;
    return text;
}

struct Cursor {
    int index = 0;
    bool iterating = false;
};

Cursor& IterationCursor() {
    static Cursor c;
    return c;
}

// Returns false so that a loader can record the reason, log it and leave in a single return
// statement.
bool Fail(const char* text, const std::string& path) {
    LastError() = text;
    plat::Logf(plat::LogLevel::Warning, "sam", "%s (%s)", text, path.c_str());
    return false;
}

bool IsSafeRelativeName(const std::string& name) {
    return gift::isSafePackageName(name);
}

}  // namespace

// ---------------------------------------------------------------------------

SamMatrix multiply(const SamMatrix& b, const SamMatrix& a) {
    SamMatrix r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += b.m[i * 3 + k] * a.m[k * 3 + j];
            r.m[i * 3 + j] = s;
        }
    }
    return r;
}

// Leaves out the bottom row, which r already has as (0, 0, 1) from its identity default; both
// inputs must have that row too, or the result differs from multiply.
SamMatrix multiplyAffine(const SamMatrix& b, const SamMatrix& a) {
    SamMatrix r;
    r.m[0] = b.m[0] * a.m[0] + b.m[1] * a.m[3];
    r.m[1] = b.m[0] * a.m[1] + b.m[1] * a.m[4];
    r.m[2] = b.m[0] * a.m[2] + b.m[1] * a.m[5] + b.m[2];
    r.m[3] = b.m[3] * a.m[0] + b.m[4] * a.m[3];
    r.m[4] = b.m[3] * a.m[1] + b.m[4] * a.m[4];
    r.m[5] = b.m[3] * a.m[2] + b.m[4] * a.m[5] + b.m[5];
    return r;
}

// Scales the translation column along with the rest, as multiplying by a scale matrix on the left
// would.
void scaleRows(SamMatrix& m, float sx, float sy) {
    for (int j = 0; j < 3; ++j) {
        m.m[j] *= sx;
        m.m[3 + j] *= sy;
    }
}

// Blends element by element: t = 0 gives p and t = 1 gives q. The bottom row is not blended and
// stays (0, 0, 1).
SamMatrix lerpAffine(const SamMatrix& p, const SamMatrix& q, float t) {
    SamMatrix r;
    for (int i = 0; i < 6; ++i) r.m[i] = t * q.m[i] + (1 - t) * p.m[i];
    return r;
}

SamColor lerpColor(const SamColor& p, const SamColor& q, float t) {
    // The cast drops the fraction, so halfway from 0 to 255 gives 127.
    auto mix = [t](int a, int b) { return static_cast<int>(t * b + (1 - t) * a); };
    return {mix(p.red, q.red), mix(p.green, q.green), mix(p.blue, q.blue), mix(p.alpha, q.alpha)};
}

// ---------------------------------------------------------------------------

void BufferReader::setData(const unsigned char* bytes, size_t size) {
    // The bytes are copied, so the caller may free its buffer as soon as this returns.
    data_.assign(bytes, bytes + size);
    bitLength_ = static_cast<long long>(size) * 8;
    bitPosition_ = 0;
}

int BufferReader::readByte() {
    long long byte = bitPosition_ / 8;
    // The position moves on even when there is no byte left to read; that is what makes pastEnd()
    // true after an overrun, while a read ending exactly at the last byte sets just atEnd().
    bitPosition_ += 8;
    return byte < static_cast<long long>(data_.size()) ? data_[static_cast<size_t>(byte)] : 0;
}

int BufferReader::readShort() {
    int lo = readByte();
    int hi = readByte();
    // Low byte first, then sign-extended through int16_t: the bytes FF FF give -1, not 65535.
    return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int BufferReader::readLong() {
    uint32_t v = 0;
    // Assembled low byte first in an unsigned value, so that shifting the fourth byte into the top
    // bit is well defined.
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(readByte()) << (8 * i);
    return static_cast<int32_t>(v);
}

std::string BufferReader::readString() {
    int length = readShort();
    std::string s;
    // A zero or negative length gives an empty string, and the pastEnd() test stops a long length
    // from running on once a read has overrun the data.
    for (int i = 0; i < length && !pastEnd(); ++i) s.push_back(static_cast<char>(readByte()));
    return s;
}

// ---------------------------------------------------------------------------

void setSpriteRegistryHooks(SpriteRegistryHooks hooks) {
    Hooks() = std::move(hooks);
}

// Owns the loaded definitions. Being a function-local static, it is built on first use, whatever
// the order in which other statics start up.
SamDefRegistry& defRegistry() {
    static SamDefRegistry registry;
    return registry;
}

// Frees the definitions, so pointers obtained from findOrLoadDef dangle afterwards. Play states
// keep just the path; startSection can load the definition again, but IterateAnimObjDrawInfo
// merely looks it up and fails.
void destroyDefRegistry() {
    defRegistry().clear();
}

const std::string& lastLoadError() {
    return LastError();
}

bool LoadSwfAnimMainDef(SamDefRegistry& registry, const std::string& path) {
    unsigned long size = 0;
    unsigned char* bytes =
        gx::GxFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
    if (!bytes) return Fail("Cannot allocate memory.", path);
    bool ok = LoadSwfAnimMainDefFromData(registry, path, bytes, size);
    // The buffer belongs to this function and can go whatever the result, because the parser
    // worked on its own copy.
    delete[] bytes;
    return ok;
}

// Reads a header, the image table and then the frames, each stored as changes to the one before.
// The definition is built aside and put in the registry at the very end, so a failed load leaves
// an existing entry for the path untouched.
bool LoadSwfAnimMainDefFromData(SamDefRegistry& registry, const std::string& path,
                                const unsigned char* bytes, size_t size) {
    size_t slash = path.find_last_of("/\\");
    // For "anim/cat.sam" the folder is "anim"; a path without a separator gives an empty folder,
    // and image names are then used as they are.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    BufferReader in;
    in.setData(bytes, size);

    // Input too short to hold the header fails at these two checks, since the zeros read past the
    // end match neither value.
    if (in.readLong() != kMagic) return Fail("Bad file format.", path);
    if (in.readLong() != 1) return Fail("Wrong version.", path);

    auto def = std::make_unique<SwfAnimMainDef>();
    def->frameRate = in.readByte();
    // Positions and sizes are stored in twentieths and the integer division drops the remainder:
    // 410 becomes 20.
    def->x = in.readLong() / 20;
    def->y = in.readLong() / 20;
    def->width = in.readLong() / 20;
    def->height = in.readLong() / 20;

    int imageCount = in.readShort();
    for (int i = 0; i < imageCount; ++i) {
        SwfAnimImage image;
        image.name = in.readString();
        image.width = in.readShort();
        image.height = in.readShort();
        int a = in.readLong(), b = in.readLong(), c = in.readLong(), d = in.readLong();
        int tx = in.readShort(), ty = in.readShort();
        // The divisor is 65536 x 20, so a stored 1310720 becomes 1.0. The two off-diagonal terms
        // change sign on the way in, as they do for object matrices below.
        image.matrix.m[0] = a / 1310720.0f;
        image.matrix.m[1] = -static_cast<float>(b) / 1310720.0f;
        image.matrix.m[3] = -static_cast<float>(c) / 1310720.0f;
        image.matrix.m[4] = d / 1310720.0f;
        image.matrix.m[2] = tx / 20.0f;
        image.matrix.m[5] = ty / 20.0f;
        // Tested before the sprite is loaded, so an entry cut off by the end of the data never
        // reaches the hook.
        if (in.pastEnd()) return Fail("Bad file format.", path);
        if (IsSafeRelativeName(image.name) && Hooks().loadSprite) {
            std::string file = folder.empty() ? image.name : folder + "/" + image.name;
            image.spriteId = Hooks().loadSprite(file);
        } else if (!IsSafeRelativeName(image.name)) {
            plat::Logf(plat::LogLevel::Warning, "sam",
                       "refused image name outside the package in %s", path.c_str());
        }
        // An image without a sprite is still added, with an empty spriteId, because frames refer
        // to images by their position in this list.
        def->images.push_back(std::move(image));
    }

    int frameCount = in.readShort();
    // The count is a signed short, so a stored value above 32767 arrives negative and is refused
    // here too.
    if (frameCount <= 0) return Fail("We don't have valid frames.", path);
    def->startFrame = 0;
    def->endFrame = frameCount - 1;

    // The objects on stage after the current frame's changes. It carries over from frame to frame,
    // and the ordered map is what gives each frame its objects in ascending number.
    std::map<int, SwfAnimObject> stage;
    size_t copies = 0;
    for (int f = 0; f < frameCount; ++f) {
        // Past the data every read gives zero: the frames left change nothing,
        // so the last frame stands for them (frameAt).
        if (in.atEnd() && !def->frames.empty()) break;
        // Bit 1 removes objects, 2 places them, 4 moves them and 8 names a section. The blocks
        // follow in that order in the stream, so they must be read in that order.
        int flags = in.readByte();
        if (flags & 1) {
            int count = in.readByte();
            for (int i = 0; i < count; ++i) stage.erase(in.readShort());
        }
        if (flags & 2) {
            int count = in.readByte();
            for (int i = 0; i < count; ++i) {
                int low = in.readByte(), high = in.readByte(), imageIndex = in.readByte();
                // Checked once here so that IterateAnimObjDrawInfo can index def.images without a
                // test of its own.
                if (imageIndex >= static_cast<int>(def->images.size()))
                    return Fail("Bad file format.", path);
                // The low three bits of high extend the number: low 5 with high 2 gives 2 x 256 +
                // 5 = 517.
                int number = low | (high & 7) << 8;
                SwfAnimObject& obj = stage[number];  // made with the identity transform when absent
                obj.objectNumber = number;
                obj.imageIndex = imageIndex;
                // Placing a number that is already on stage resets its colour to opaque white but
                // keeps its previous transform.
                obj.color = {255, 255, 255, 255};
            }
        }
        if (flags & 4) {
            int count = in.readByte();
            for (int i = 0; i < count; ++i) {
                int low = in.readByte(), high = in.readByte();
                // Two bits of high belong to the object number; the bits from 0x08 to 0x40 tell
                // which fields follow and in what form.
                int number = low | (high & 3) << 8;
                auto it = stage.find(number);
                if (it == stage.end()) continue;
                SwfAnimObject& obj = it->second;
                // Starts as the identity, so an entry with neither a matrix nor an angle ends up
                // as a plain translation.
                SamMatrix m;
                if (high & 0x10) {
                    int p = in.readLong(), q = in.readLong(), r = in.readLong(), s = in.readLong();
                    // Fixed point with 16 fraction bits: 65536 becomes 1.0 and 32768 becomes 0.5.
                    m.m[0] = p / 65536.0f;
                    m.m[1] = -static_cast<float>(q) / 65536.0f;
                    m.m[3] = -static_cast<float>(r) / 65536.0f;
                    m.m[4] = s / 65536.0f;
                } else if (high & 0x40) {
                    // The angle is in thousandths of a radian, so 1571 is about a quarter turn.
                    float angle = in.readShort() / 1000.0f;
                    m.m[0] = std::cos(angle);
                    m.m[1] = std::sin(angle);
                    m.m[3] = -std::sin(angle);
                    m.m[4] = std::cos(angle);
                }
                float tx, ty;
                if (high & 0x08) {
                    tx = in.readLong() / 20.0f;
                    ty = in.readLong() / 20.0f;
                } else {
                    tx = in.readShort() / 20.0f;
                    ty = in.readShort() / 20.0f;
                }
                // Replaces the old transform instead of adding to it. The translation is on the
                // left, so rotation and scale apply first and do not affect the offset.
                obj.transform = multiply(SamMatrix::translation(tx, ty), m);
                // Without this bit no colour bytes follow and the object keeps the colour it had.
                if (high & 0x20) {
                    obj.color.red = in.readByte();
                    obj.color.green = in.readByte();
                    obj.color.blue = in.readByte();
                    obj.color.alpha = in.readByte();
                }
            }
        }
        // The end frame is a placeholder, filled in after the loop when the next label's start is
        // known.
        if (flags & 8) def->labels.push_back({in.readString(), f, 0});
        // A running total over the frames, tested before the stage is copied so that the limit is
        // enforced ahead of the allocation. A stage of 1000 objects passes 1048 frames and fails
        // on the next.
        copies += stage.size();
        if (copies > kMaxObjectCopies) return Fail("Bad file format.", path);
        SwfAnimFrame frame;
        frame.objects.reserve(stage.size());
        for (const auto& [number, obj] : stage) frame.objects.push_back(obj);
        def->frames.push_back(std::move(frame));
    }

    if (!def->labels.empty()) {
        std::stable_sort(def->labels.begin(), def->labels.end(),
                         [](const SwfAnimLabel& a, const SwfAnimLabel& b) {
                             return a.startFrame < b.startFrame;
                         });
        // Each section runs up to the frame before the next label, and the last one to the end:
        // labels at 0 and 10 in a 25-frame animation end at 9 and 24.
        for (size_t i = 0; i + 1 < def->labels.size(); ++i)
            def->labels[i].endFrame = def->labels[i + 1].startFrame - 1;
        def->labels.back().endFrame = def->endFrame;
    }
    registry[path] = std::move(def);
    return true;
}

// Returns a pointer owned by the registry, good until that entry is replaced or removed. A failed
// load stores nothing, so the next call for the same path reads the file again.
const SwfAnimMainDef* findOrLoadDef(const std::string& path) {
    SamDefRegistry& registry = defRegistry();
    auto it = registry.find(path);
    if (it != registry.end()) return it->second.get();
    if (!LoadSwfAnimMainDef(registry, path)) return nullptr;
    return registry[path].get();
}

void UnloadSwfAnimMainDef(const std::string& path) {
    SamDefRegistry& registry = defRegistry();
    auto it = registry.find(path);
    if (it != registry.end()) {
        // The sprite identifiers live in the definition, so they are handed back before it is
        // erased.
        if (Hooks().unloadSprite) {
            for (const auto& image : it->second->images) Hooks().unloadSprite(image.spriteId);
        }
        registry.erase(it);
    }
    destroyDefRegistry();
}

SamPlayState makePlayState(const std::string& path) {
    SamPlayState state;
    // Set even when the load fails, so a later startSection on this state can try the path again.
    state.defKey = path;
    if (const SwfAnimMainDef* def = findOrLoadDef(path)) {
        state.frameRate = static_cast<float>(def->frameRate);
        state.width = static_cast<float>(def->width);
        state.height = static_cast<float>(def->height);
        state.frame = static_cast<float>(def->startFrame);
        state.frameCount = static_cast<float>(def->frameCount());
        state.isValid = true;
    }
    return state;
}

// Jumps to the first label with this name. An unknown name makes the state invalid, which stops
// advanceFrame and drawing until a later startSection succeeds.
bool startSection(SamPlayState& state, const std::string& name) {
    const SwfAnimMainDef* def = findOrLoadDef(state.defKey);
    if (def) {
        for (const auto& label : def->labels) {
            if (label.name != name) continue;
            state.frame = static_cast<float>(label.startFrame);
            state.section = name;
            state.sectionLastFrame = label.endFrame;
            state.isValid = true;
            return true;
        }
    }
    state.isValid = false;
    return false;
}

// Moves the fractional frame forward without wrapping or stopping at the section's end; restarting
// is up to the caller.
void advanceFrame(SamPlayState& state, float dt, bool* sectionEnded) {
    if (!state.isValid) return;
    float old = state.frame;
    state.frame = old + state.frameRate * dt;
    // The flag is written just when the whole frame number changes, so the caller must initialise
    // it. From frame 9.8 at rate 20, a dt of 0.05 gives 10.8; with a last frame of 9, the flag
    // becomes true.
    if (static_cast<int>(state.frame) != static_cast<int>(old) && sectionEnded) {
        *sectionEnded = state.sectionLastFrame < static_cast<int>(state.frame);
    }
}

// There is a single cursor, so one pass must finish before another begins; passes cannot be
// nested.
void BeginIterateAnimObjDrawInfo() {
    IterationCursor() = {0, true};
}

// Gives one object per call, in ascending object number. The state should stay unchanged during a
// pass, as the cursor is merely an index into the current frame's list.
bool IterateAnimObjDrawInfo(const SamPlayState& state, SwfAnimObjDrawInfo* info) {
    Cursor& cursor = IterationCursor();
    if (!cursor.iterating) {
        plat::Log(plat::LogLevel::Warning, "sam", "Forgot to call BeginIterateAnimObjDrawInfo?");
        return false;
    }
    if (!state.isValid) {
        plat::Log(plat::LogLevel::Warning, "sam", "The Animation handler is not valid.");
        return false;
    }
    auto it = defRegistry().find(state.defKey);
    if (it == defRegistry().end()) {
        plat::Log(plat::LogLevel::Warning, "sam", "I can't find the Animation definition.");
        return false;
    }
    const SwfAnimMainDef& def = *it->second;
    int f = static_cast<int>(state.frame);
    // The range test comes first because frameAt expects a frame that is not negative. Ending the
    // pass also clears the flag, so another call without a new Begin logs a warning.
    if (f < 0 || f >= def.frameCount() ||
        cursor.index >= static_cast<int>(def.frameAt(f).objects.size())) {
        cursor.iterating = false;
        return false;
    }
    const SwfAnimObject& o = def.frameAt(f).objects[cursor.index];
    const SwfAnimImage& image = def.images[o.imageIndex];
    SamMatrix t = o.transform;
    SamColor c = o.color;
    if (f != def.endFrame && f + 1 < def.frameCount()) {
        for (const auto& n : def.frameAt(f + 1).objects) {
            // Blending needs the same object showing the same image in the next frame; an object
            // that disappears or changes image holds its pose until then.
            if (n.objectNumber != o.objectNumber || n.imageIndex != o.imageIndex) continue;
            // At frame 3.25 the object is a quarter of the way from its pose in frame 3 to that in
            // frame 4.
            float fraction = state.frame - static_cast<float>(f);
            t = lerpAffine(o.transform, n.transform, fraction);
            c = lerpColor(o.color, n.color, fraction);
            break;
        }
    }
    t = multiplyAffine(t, image.matrix);
    // Being on the right, this shift applies to the sprite first, then the image matrix, then the
    // object's transform. It suits a quad centred on its origin, as loadSprite in
    // SamSpriteRegistry.cpp builds: a 40 x 20 image moves by (20, 10), putting a corner at the
    // origin.
    t = multiply(t, SamMatrix::translation(image.width * 0.5f, image.height * 0.5f));
    if (info) {
        info->spriteId = image.spriteId;
        info->transform = t;
        info->color = c;
    }
    // Advances even when info is null, so a caller can count objects without receiving them.
    cursor.index += 1;
    return true;
}

}  // namespace SwfAnim
