/*
 * These tests write small ".sam" files byte by byte, load them through findOrLoadDef or
 * makePlayState, and check the parsed definition, the draw info of single frames and the reason
 * kept by lastLoadError. The fixture swaps the sprite registry's hooks for recorders, so no image
 * file has to exist, and it empties the definition registry before and after a test. Drawing is
 * checked by setting the frame of a play state, calling BeginIterateAnimObjDrawInfo, then calling
 * IterateAnimObjDrawInfo until it returns false.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "gift/Classes/SamReader.h"

using namespace SwfAnim;

namespace {

// Writes ".sam" files for the tests.
struct SamWriter {
    std::vector<uint8_t> b;
    void Byte(int v) { b.push_back(static_cast<uint8_t>(v)); }
    // Low byte first; a negative value keeps its two's complement bits, so -100 is written as 9C
    // FF.
    void Short(int v) {
        Byte(v & 0xFF);
        Byte((v >> 8) & 0xFF);
    }
    void Long(int v) {
        for (int i = 0; i < 4; ++i) Byte((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    // A two-byte length leads the characters, and no terminator follows.
    void String(const std::string& s) {
        Short(static_cast<int>(s.size()));
        for (char c : s) Byte(c);
    }
    // The rectangle is in twentieths: a width of 8000 is read back as 400. The leading constant,
    // low byte first, puts the characters "MAS." at the start of the file.
    void Header(int rate, int x, int y, int w, int h) {
        Long(0x2E53414D);
        Long(1);
        Byte(rate);
        Long(x);
        Long(y);
        Long(w);
        Long(h);
    }
    // The four matrix values are scaled by 20 x 65536, so 1310720 stands for 1. The offsets tx and
    // ty are in twentieths, while w and h are plain pixels.
    void Image(const std::string& name, int w, int h, int a, int bb, int c, int d, int tx, int ty) {
        String(name);
        Short(w);
        Short(h);
        Long(a);
        Long(bb);
        Long(c);
        Long(d);
        Short(tx);
        Short(ty);
    }
    // The second byte holds bits 8 to 10 of the number, which limits it to 2047; object 300 gives
    // 2C 01. The image is an index into the file's image list.
    void Add(int number, int image) {
        Byte(number & 0xFF);
        Byte((number >> 8) & 7);
        Byte(image);
    }
    // Only two high bits of the number fit here, so it must stay below 1024. The other bits of
    // that byte are flags, left clear for a plain move; the rotation test sets 0x40 and puts an
    // angle before x and y.
    void MoveXY(int number, int x20, int y20) {  // plain translation in twentieths
        Byte(number & 0xFF);
        Byte((number >> 8) & 3);
        Short(x20);
        Short(y20);
    }
    std::string Save(const std::string& name) {
        // SHOWROOM_CACHE_DIR must be set, because a string cannot be built from the null that
        // getenv returns otherwise.
        std::string dir = std::string(std::getenv("SHOWROOM_CACHE_DIR")) + "/sam-tests";
        std::filesystem::create_directories(dir);
        std::string path = dir + "/" + name;
        // The temporary stream closes at the end of this statement, so all bytes are on disk
        // before the path is handed to the reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), b.size());
        return path;
    }
};

class SamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        loaded_.clear();
        // The sprite id is made from the file name alone, so tests can predict it: ".../star.png"
        // becomes "sprite:star.png".
        setSpriteRegistryHooks({[this](const std::string& file) {
                                    loaded_.push_back(file);
                                    return "sprite:" + file.substr(file.find_last_of('/') + 1);
                                },
                                [this](const std::string& id) { unloaded_.push_back(id); }});
        destroyDefRegistry();
    }
    void TearDown() override {
        // The registry goes first, while the hooks are still set. They capture this fixture, so
        // they must then be cleared before it is destroyed.
        destroyDefRegistry();
        setSpriteRegistryHooks({});
    }
    std::vector<std::string> loaded_, unloaded_;
};

// 30 frames; object 5 (image 0) moves from x 0 at frame 3 to x 10 at frame 4;
// labels "b" at 10 and "a" at 0.
std::string MakeMovingFile() {
    SamWriter w;
    w.Header(24, 0, 0, 8000, 6000);
    w.Short(2);
    w.Image("star.png", 40, 20, 1310720, 0, 0, 1310720, 200, -100);
    w.Image("moon.png", 10, 10, 1310720, 0, 0, 1310720, 0, 0);
    w.Short(30);
    for (int f = 0; f < 30; ++f) {
        // Flag 2 announces added objects, 4 moved ones and 8 a label. Their blocks must follow in
        // that order, the first two led by a one-byte count.
        int flags = 0;
        if (f == 0) flags |= 2 | 8;
        if (f == 3 || f == 4) flags |= 4;
        if (f == 10) flags |= 8;
        w.Byte(flags);
        if (flags & 2) {
            w.Byte(1);
            w.Add(5, 0);
        }
        if (flags & 4) {
            w.Byte(1);
            // 200 twentieths are the 10 pixels reached at frame 4.
            w.MoveXY(5, f == 3 ? 0 : 200, 0);
        }
        if (flags & 8) w.String(f == 0 ? "a" : "b");
    }
    return w.Save("moving.sam");
}

}  // namespace

TEST_F(SamTest, ReadsHeaderImagesAndSortedSections) {
    SamWriter w;
    w.Header(24, 0, 0, 8000, 6000);
    w.Short(0);
    w.Short(30);
    for (int f = 0; f < 30; ++f) {
        if (f == 10) {
            w.Byte(8);
            w.String("b");
        } else if (f == 0) {
            w.Byte(8);
            w.String("a");
        } else {
            w.Byte(0);
        }
    }
    std::string path = w.Save("labels.sam");
    const SwfAnimMainDef* def = findOrLoadDef(path);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->frameRate, 24);
    EXPECT_EQ(def->width, 400);
    EXPECT_EQ(def->height, 300);
    ASSERT_EQ(def->labels.size(), 2u);
    EXPECT_EQ(def->labels[0].name, "a");
    EXPECT_EQ(def->labels[0].startFrame, 0);
    // A section runs to the frame before the next label, 10 - 1 = 9, and the last one to the final
    // frame, 30 - 1 = 29.
    EXPECT_EQ(def->labels[0].endFrame, 9);
    EXPECT_EQ(def->labels[1].name, "b");
    EXPECT_EQ(def->labels[1].endFrame, 29);

    std::string moving = MakeMovingFile();
    def = findOrLoadDef(moving);
    ASSERT_TRUE(def);
    const SamMatrix& m = def->images[0].matrix;
    EXPECT_FLOAT_EQ(m.m[0], 1);
    EXPECT_FLOAT_EQ(m.m[4], 1);
    // 200 / 20 = 10 here, and -100 / 20 = -5 for y.
    EXPECT_FLOAT_EQ(m.m[2], 10);
    EXPECT_FLOAT_EQ(m.m[5], -5);
    EXPECT_EQ(def->images[0].spriteId, "sprite:star.png");
    EXPECT_EQ(loaded_.front(), std::filesystem::path(moving).parent_path().string() + "/star.png");
}

TEST_F(SamTest, InterpolatesTowardTheNextFrame) {
    std::string path = MakeMovingFile();
    SamPlayState state = makePlayState(path);
    ASSERT_TRUE(state.isValid);
    state.frame = 3.25f;
    BeginIterateAnimObjDrawInfo();
    SwfAnimObjDrawInfo info;
    ASSERT_TRUE(IterateAnimObjDrawInfo(state, &info));
    // x = 2.5 (object) + 10 (image matrix) + 20 (half the image width)
    EXPECT_NEAR(info.transform.m[2], 2.5f + 10 + 20, 1e-4);
    // The object does not move in y, which leaves the image's offset of -5 plus half its height of
    // 20.
    EXPECT_NEAR(info.transform.m[5], -5 + 10, 1e-4);
    EXPECT_EQ(info.color, (SamColor{255, 255, 255, 255}));
    EXPECT_FALSE(IterateAnimObjDrawInfo(state, &info));  // one object only
    EXPECT_FALSE(IterateAnimObjDrawInfo(state, &info));  // not iterating any more

    state.isValid = false;
    BeginIterateAnimObjDrawInfo();
    EXPECT_FALSE(IterateAnimObjDrawInfo(state, &info));
}

TEST_F(SamTest, RotationAndNoInterpolationAcrossImages) {
    SamWriter w;
    w.Header(10, 0, 0, 200, 200);
    w.Short(2);
    w.Image("a.png", 0, 0, 1310720, 0, 0, 1310720, 0, 0);
    w.Image("b.png", 0, 0, 1310720, 0, 0, 1310720, 0, 0);
    w.Short(2);
    w.Byte(2 | 4);  // frame 0: add object 1 with image 0, rotate it
    w.Byte(1);
    w.Add(1, 0);
    w.Byte(1);
    w.Byte(1);
    w.Byte(0x40);
    // The angle is in thousandths of a radian: 1.571 is a quarter turn, so m[0], the cosine, is
    // near 0 and m[1], the sine, near 1.
    w.Short(1571);
    w.Short(0);
    w.Short(0);
    w.Byte(2 | 4);  // frame 1: same number, other image, moved far away
    w.Byte(1);
    w.Add(1, 1);
    w.Byte(1);
    w.MoveXY(1, 2000, 0);
    std::string path = w.Save("rotate.sam");
    SamPlayState state = makePlayState(path);
    ASSERT_TRUE(state.isValid);
    state.frame = 0.5f;
    SwfAnimObjDrawInfo info;
    BeginIterateAnimObjDrawInfo();
    ASSERT_TRUE(IterateAnimObjDrawInfo(state, &info));
    EXPECT_NEAR(info.transform.m[0], 0, 1e-3);
    EXPECT_NEAR(info.transform.m[1], 1, 1e-3);
    // Blending halfway toward 2000 / 20 = 100 would give 50; the changed image index rules that
    // out.
    EXPECT_NEAR(info.transform.m[2], 0, 1e-4);  // not drawn toward x 100
}

TEST_F(SamTest, AdvanceFrameReportsTheSectionEndOnlyOnWholeFrameChanges) {
    SamPlayState state;
    state.isValid = true;
    state.frameRate = 1;
    state.sectionLastFrame = 9;
    bool ended = false;
    state.frame = 9.9f;
    // 9.9 + 0.2 = 10.1 leaves whole frame 9, the section's last, so the end is reported. From 9.1
    // the sum is 9.3, still frame 9, and nothing is.
    advanceFrame(state, 0.2f, &ended);
    EXPECT_TRUE(ended);
    ended = false;
    state.frame = 9.1f;
    advanceFrame(state, 0.2f, &ended);
    EXPECT_FALSE(ended);
}

TEST_F(SamTest, BadFilesFailWithTheirReasons) {
    struct Row {
        std::function<void(SamWriter&)> write;
        const char* reason;
    } rows[] = {
        {[](SamWriter& w) { w.Long(0x12345678); }, "Bad file format."},
        {[](SamWriter& w) {
             w.Long(0x2E53414D);
             w.Long(2);
         },
         "Wrong version."},
        {[](SamWriter& w) {
             w.Header(10, 0, 0, 0, 0);
             w.Short(0);
             w.Short(0);
         },
         "We don't have valid frames."},
        // An object that names an image the file does not have.
        {[](SamWriter& w) {
             w.Header(10, 0, 0, 0, 0);
             w.Short(0);
             w.Short(1);
             w.Byte(2);
             w.Byte(1);
             w.Add(1, 3);
         },
         "Bad file format."},
        // Thousands of frames keeping a full stage: refused, not allocated.
        {[](SamWriter& w) {
             w.Header(10, 0, 0, 0, 0);
             w.Short(1);
             w.Image("a.png", 1, 1, 0, 0, 0, 0, 0, 0);
             w.Short(32767);
             w.Byte(2);
             w.Byte(255);
             for (int i = 0; i < 255; ++i) w.Add(i, 0);
             w.Byte(2);
             w.Byte(255);
             for (int i = 255; i < 510; ++i) w.Add(i, 0);
             // Each zero byte is a frame without changes that still keeps all 510 objects. The
             // declared count of 32767 is not what gets the file refused, since the cut-short test
             // loads with the same one.
             for (int f = 2; f < 2100; ++f) w.Byte(0);  // 2100 x 510 copies held
         },
         "Bad file format."},
    };
    int n = 0;
    for (auto& row : rows) {
        SamWriter w;
        row.write(w);
        // Every row gets its own path, so no row can meet a result kept for an earlier file.
        std::string path = w.Save("bad" + std::to_string(n++) + ".sam");
        EXPECT_FALSE(findOrLoadDef(path)) << row.reason;
        EXPECT_EQ(lastLoadError(), row.reason);
        EXPECT_FALSE(makePlayState(path).isValid);
    }
    // A file that cannot be opened has a reason of its own, distinct from those for bad content.
    EXPECT_FALSE(findOrLoadDef(std::string(SHOWROOM_BUILD_DIR) + "/no-such.sam"));
    EXPECT_EQ(lastLoadError(), "Cannot allocate memory.");
}

// A file cut short plays all the frames it declares, the stage standing
// still past its data, while holding only the frames its bytes describe.
TEST_F(SamTest, AFileCutShortHoldsStillToItsDeclaredEnd) {
    SamWriter w;
    w.Header(10, 0, 0, 0, 0);
    w.Short(1);
    w.Image("a.png", 2, 2, 1310720, 0, 0, 1310720, 0, 0);
    w.Short(32767);
    w.Byte(2);  // frame 0: 510 objects
    // The count is a single byte, so the 510 objects are spread over two frames, 255 in each.
    w.Byte(255);
    for (int i = 0; i < 255; ++i) w.Add(i, 0);
    w.Byte(2 | 4);  // frame 1: 255 more, object 7 moves to x 10
    w.Byte(255);
    for (int i = 255; i < 510; ++i) w.Add(i, 0);
    w.Byte(1);
    w.MoveXY(7, 200, 0);
    std::string path = w.Save("cut-short.sam");
    const SwfAnimMainDef* def = findOrLoadDef(path);
    ASSERT_TRUE(def) << lastLoadError();
    EXPECT_EQ(def->endFrame, 32766);
    EXPECT_EQ(def->frames.size(), 2u);  // not 32767 x 510 object copies

    SamPlayState state = makePlayState(path);
    EXPECT_EQ(state.frameCount, 32767.0f);
    // Frame 1 is the last one stored. The later values, fractions included, must show it
    // unchanged, with nothing further to blend toward.
    for (float frame : {1.0f, 2.5f, 20000.75f, 32766.0f}) {
        state.frame = frame;
        BeginIterateAnimObjDrawInfo();
        SwfAnimObjDrawInfo info;
        int objects = 0;
        float x7 = -1;
        while (IterateAnimObjDrawInfo(state, &info)) {
            // Objects were added in the order of their numbers and are expected back in it, so the
            // eighth one drawn is object 7.
            if (objects == 7) x7 = info.transform.m[2];
            ++objects;
        }
        EXPECT_EQ(objects, 510) << frame;
        EXPECT_FLOAT_EQ(x7, 11) << frame;  // 10, plus half the image's width
    }
    state.frame = 0.5f;  // object 7 halfway to frame 1's place
    BeginIterateAnimObjDrawInfo();
    SwfAnimObjDrawInfo info;
    for (int i = 0; i <= 7; ++i) ASSERT_TRUE(IterateAnimObjDrawInfo(state, &info));
    // Halfway from 0 to 10 is 5, plus 1 for half the image's width of 2.
    EXPECT_FLOAT_EQ(info.transform.m[2], 6);
}

TEST_F(SamTest, ImageNamesStayInsideThePackageAndUnloadForgetsAll) {
    SamWriter w;
    w.Header(10, 0, 0, 0, 0);
    w.Short(3);
    w.Image("../../etc/passwd", 1, 1, 0, 0, 0, 0, 0, 0);
    w.Image("/abs.png", 1, 1, 0, 0, 0, 0, 0, 0);
    w.Image("sub/ok.png", 1, 1, 0, 0, 0, 0, 0, 0);
    w.Short(1);
    w.Byte(0);
    std::string path = w.Save("names.sam");
    const SwfAnimMainDef* def = findOrLoadDef(path);
    ASSERT_TRUE(def);
    // A name that climbs out of the package or is absolute keeps its slot in the image list, so
    // later indices still match, but gets an empty id and never reaches the load hook.
    EXPECT_EQ(def->images[0].spriteId, "");
    EXPECT_EQ(def->images[1].spriteId, "");
    EXPECT_EQ(def->images[2].spriteId, "sprite:ok.png");
    EXPECT_EQ(loaded_.size(), 1u);
    std::string other = MakeMovingFile();
    ASSERT_TRUE(findOrLoadDef(other));
    UnloadSwfAnimMainDef(path);
    // One id comes from names.sam and two, star and moon, from the other file; the two empty ids
    // are not passed to the unload hook.
    EXPECT_EQ(unloaded_.size(), 3u);
    EXPECT_TRUE(defRegistry().empty());  // every other definition is forgotten too
}
