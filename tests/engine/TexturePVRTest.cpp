/*
 * Builds PVR version 2 and 3 files byte by byte, wraps some in CCZ or gzip, writes them to a
 * temporary directory and checks what the texture loaders and inflaters make of them. Header
 * fields are passed apart from the pixel data, so a test can state a size the data does not bear
 * out. Good files are judged by drawn frames, level tables and GL calls; damaged ones must give no
 * texture and no cache entry.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"
#include "engine/GxTexturePVR.h"
#include "engine/ZipUtils.h"
#include "tests/engine/TextureTestSupport.h"

namespace gl = plat::gl;
using namespace gx;
using gxtest::glPixel;

namespace {

// Stores x least significant byte first, whatever the host's byte order, over four bytes that must
// already exist in v. The tag 0x21525650 becomes 50 56 52 21, so badTag[44] further down replaces
// its first byte.
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A version 2 file: 52-byte header, then the pixel data.
std::vector<std::uint8_t> PvrV2(std::uint32_t w, std::uint32_t h, std::uint32_t pixelType,
                                std::uint32_t dataLength, const std::vector<std::uint8_t>& data,
                                std::uint32_t alphaMask = 0xFF) {
    // Fields not set below stay zero, the level count among them. dataLength goes in without a
    // check against data.size(), because the tests on cut levels need the two to differ.
    std::vector<std::uint8_t> v(52);
    Put32(v, 0, 52);
    Put32(v, 4, h);
    Put32(v, 8, w);
    Put32(v, 16, pixelType);
    Put32(v, 20, dataLength);
    Put32(v, 40, alphaMask);
    Put32(v, 44, 0x21525650);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// A version 3 file: 52-byte header, then metadata zero bytes, then the pixels. No data length is
// stored, so a reader has to work out each level's length from format, size and level count.
std::vector<std::uint8_t> PvrV3(std::uint32_t w, std::uint32_t h, std::uint64_t format,
                                std::uint32_t mipmaps, std::uint32_t flags,
                                const std::vector<std::uint8_t>& data, std::uint32_t metadata = 0) {
    std::vector<std::uint8_t> v(52 + metadata, 0);
    Put32(v, 0, 0x03525650);
    Put32(v, 4, flags);
    // The low word of the 64-bit format comes first. For kV3RGBA8888 it is 0x61626772, stored as
    // the letters r, g, b, a, and the high word 0x08080808 gives each of them 8 bits.
    Put32(v, 8, static_cast<std::uint32_t>(format));
    Put32(v, 12, static_cast<std::uint32_t>(format >> 32));
    Put32(v, 24, h);
    Put32(v, 28, w);
    Put32(v, 44, mipmaps);
    Put32(v, 48, metadata);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

constexpr std::uint64_t kV3RGBA8888 = 0x0808080861626772ull;

// The four-block image as premultiplied RGBA, the pixels a PNG of it becomes.
std::vector<std::uint8_t> PremultipliedBlocks() {
    auto px = gxtest::FourBlocks();
    // Adding 127 rounds to the nearest value instead of down: 255 at alpha 128 gives 32767 / 255 =
    // 128. The frames are later compared for equality, so a difference of one would show.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            px[i + c] = static_cast<std::uint8_t>((px[i + c] * px[i + 3] + 127) / 255);
    }
    return px;
}

// Wraps bytes as a CCZ file: a 16-byte header, then a zlib stream. Unlike the PVR fields, type,
// version and length are stored most significant byte first, so 1000 plain bytes are announced as
// 00 00 03 E8.
std::vector<std::uint8_t> Ccz(const std::vector<std::uint8_t>& plain, std::uint16_t type = 0,
                              std::uint16_t version = 2) {
    // bound goes into compress() as the room available and comes back as the length used. Without
    // the resize below, unused bytes would trail the stream and count as part of it.
    uLongf bound = compressBound(plain.size());
    std::vector<std::uint8_t> z(bound);
    EXPECT_EQ(compress(z.data(), &bound, plain.data(), plain.size()), Z_OK);
    z.resize(bound);
    std::vector<std::uint8_t> v = {'C',
                                   'C',
                                   'Z',
                                   '!',
                                   static_cast<std::uint8_t>(type >> 8),
                                   static_cast<std::uint8_t>(type),
                                   static_cast<std::uint8_t>(version >> 8),
                                   static_cast<std::uint8_t>(version),
                                   0,
                                   0,
                                   0,
                                   0};
    const auto n = static_cast<std::uint32_t>(plain.size());
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(n >> s));
    v.insert(v.end(), z.begin(), z.end());
    return v;
}

bool WriteGz(const std::string& path, const std::vector<std::uint8_t>& plain) {
    gzFile f = gzopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = gzwrite(f, plain.data(), static_cast<unsigned>(plain.size())) ==
                    static_cast<int>(plain.size());
    // gzclose() writes out what is still buffered, so its result counts too. It stands first
    // because a false ok in front of it would skip the close and leak f.
    return gzclose(f) == Z_OK && ok;
}

class PVR : public gxtest::TextureTest {
  protected:
    std::string dir_ = gxtest::TempDir("pvr");
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string p = dir_ + "/" + name;
        EXPECT_TRUE(gxtest::WriteBytes(p, bytes));
        return p;
    }
    // Blending is off and the surface cleared, so the frame depends on the texture alone and two
    // frames can be compared byte for byte.
    gl::Frame render(GxTexture2D* t) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawTexture(t, 0, 0, 32, 32, 255, false);
        return present();
    }
};

}  // namespace

TEST_F(PVR, RGBA8888EqualsTheSamePixelsFromAPng) {
    GxTextureCache* cache = GxTextureCache::sharedTextureCache();
    GxTexture2D* png = cache->addImage(gxtest::WriteFourBlocksPng(dir_).c_str());
    ASSERT_NE(png, nullptr);
    const gl::Frame expected = render(png);

    const auto pixels = PremultipliedBlocks();
    // With 15 bytes of metadata the version 3 pixels begin at offset 67, so a loader that ignored
    // the metadata length would draw them shifted.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"v2.pvr", PvrV2(32, 32, 0x12, static_cast<std::uint32_t>(pixels.size()), pixels)},
        {"v3.pvr", PvrV3(32, 32, kV3RGBA8888, 1, 0, pixels, 15)},
    };
    // Each file is loaded plain, as CCZ and as gzip. The cache keys by full path, so each load
    // does its own unpacking instead of returning an earlier texture.
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string plain = write(name, bytes);
        const std::string ccz = write(name + ".ccz", Ccz(bytes));
        const std::string gz = dir_ + "/" + name + ".gz";
        ASSERT_TRUE(WriteGz(gz, bytes));
        for (const std::string& path : {plain, ccz, gz}) {
            SCOPED_TRACE(path);
            GxTexture2D* t = cache->addImage(path.c_str());
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getPixelFormat(), kGxTexture2DPixelFormat_RGBA8888);
            EXPECT_EQ(t->getPixelsWide(), 32u);
            EXPECT_FALSE(t->hasMipmaps());
            EXPECT_FALSE(t->hasPremultipliedAlpha())
                << "PVR textures do not count as premultiplied";
            EXPECT_EQ(render(t).rgba, expected.rgba);
        }
    }
    // The extension test ignores case.
    const std::string upper = write("UPPER.PVR.CCZ", Ccz(files[0].second));
    EXPECT_NE(cache->addImage(upper.c_str()), nullptr);
}

TEST_F(PVR, VersionTwoLevelsComeFromTheDataLength) {
    // 340 bytes hold the levels 8 x 8, 4 x 4, 2 x 2 and 1 x 1 at four bytes a pixel: 256 + 64 + 16
    // + 4. Levels are taken from the data length one after another until it is used up.
    std::vector<std::uint8_t> data(340, 0x40);
    auto* pvr = new GxTexturePVR();
    const auto file = PvrV2(8, 8, 0x12, 340, data);
    ASSERT_TRUE(pvr->unpackPVRv2Data(file.data(), static_cast<unsigned>(file.size())));
    ASSERT_EQ(pvr->getNumberOfMipmaps(), 4u);
    const unsigned int lengths[] = {256, 64, 16, 4};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(pvr->getMipmap(i).len, lengths[i]) << i;
    // Level addresses point into file itself, so that buffer has to outlive createGLTexture(). The
    // last level starts 256 + 64 + 16 = 336 bytes after the header.
    EXPECT_EQ(pvr->getMipmap(0).address, file.data() + 52);
    EXPECT_EQ(pvr->getMipmap(3).address, file.data() + 52 + 336);
    EXPECT_TRUE(pvr->createGLTexture());
    EXPECT_NE(pvr->getName(), 0u);
    pvr->release();

    // A data length beyond the file is bounded by what the file holds, and
    // the short level is refused at upload instead of being read past.
    auto* cut = new GxTexturePVR();
    // The first level takes 256 of the 300 bytes, leaving 44 of the 64 the second needs. Unpacking
    // still succeeds and lists the short level.
    const auto truncated = PvrV2(8, 8, 0x12, 340, std::vector<std::uint8_t>(300, 1));
    ASSERT_TRUE(cut->unpackPVRv2Data(truncated.data(), static_cast<unsigned>(truncated.size())));
    EXPECT_EQ(cut->getNumberOfMipmaps(), 2u);
    EXPECT_EQ(cut->getMipmap(1).len, 44u);
    EXPECT_FALSE(cut->createGLTexture());
    cut->release();

    // A data length shorter than the file ends the levels there: a whole
    // level last makes a texture, a level it cuts short none.
    const auto longer = PvrV2(8, 8, 0x12, 320, data);
    auto* two = new GxTexturePVR();
    ASSERT_TRUE(two->unpackPVRv2Data(longer.data(), static_cast<unsigned>(longer.size())));
    EXPECT_EQ(two->getNumberOfMipmaps(), 2u);
    EXPECT_EQ(two->getMipmap(1).len, 64u);
    EXPECT_TRUE(two->createGLTexture());
    two->release();
    const auto cutByLength = PvrV2(8, 8, 0x12, 300, data);
    auto* shortLevel = new GxTexturePVR();
    ASSERT_TRUE(
        shortLevel->unpackPVRv2Data(cutByLength.data(), static_cast<unsigned>(cutByLength.size())));
    EXPECT_EQ(shortLevel->getNumberOfMipmaps(), 2u);
    EXPECT_EQ(shortLevel->getMipmap(1).len, 44u);
    EXPECT_FALSE(shortLevel->createGLTexture());
    shortLevel->release();

    // Never more than 16 levels, whatever the data length.
    auto* many = new GxTexturePVR();
    // A 1 x 1 level cannot shrink further, so without the cap 400 bytes would make 100 levels of
    // four bytes.
    const auto tiny = PvrV2(1, 1, 0x12, 400, std::vector<std::uint8_t>(400, 1));
    ASSERT_TRUE(many->unpackPVRv2Data(tiny.data(), static_cast<unsigned>(tiny.size())));
    EXPECT_EQ(many->getNumberOfMipmaps(), 16u);
    many->release();
}

TEST_F(PVR, MipmappedTextureUploadsEveryLevel) {
    // 4 x 4 RGB565 with three levels: 32 + 8 + 8 bytes (blocks are at least 2 x 2).
    const auto file = PvrV3(4, 4, 0x0005060500626772ull, 3, 2, std::vector<std::uint8_t>(48, 0xFF));
    auto* t = new GxTexture2D();
    ASSERT_TRUE(t->initWithPVRFile(write("mip.pvr", file).c_str()));
    EXPECT_TRUE(t->hasMipmaps());
    EXPECT_EQ(t->getPixelFormat(), kGxTexture2DPixelFormat_RGB565);
    EXPECT_NE(t->getName(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    t->release();
}

TEST_F(PVR, PvrtcIsRefusedWithoutTheExtension) {
    auto* pvr = new GxTexturePVR();
    // The data is complete: 32 x 32 at 4 bits is 512 bytes, 16 x 16 is 128, 8 x 8 is 32, and 4 x 4
    // is raised to the minimum of 2 x 2 blocks, again 32. The refusal therefore comes from the
    // format, not from missing bytes.
    const auto file = PvrV3(32, 32, 2 /* PVRTC 4bpp RGB */, 4, 0,
                            std::vector<std::uint8_t>(512 + 128 + 32 + 32, 0));
    EXPECT_FALSE(pvr->unpackPVRv3Data(file.data(), static_cast<unsigned>(file.size())))
        << "no PVRTC on this GL: the format is not searched";
    pvr->release();
}

TEST_F(PVR, DamagedOrUnsupportedFilesGiveNoTexture) {
    const auto px = std::vector<std::uint8_t>(16 * 4, 9);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto badTag = PvrV2(4, 4, 0x12, 64, px);
    badTag[44] = 'X';
    // huge.pvr asks for 100000 x 100000 x 4 = 40,000,000,000 bytes, which would wrap in 32 bits to
    // a smaller number. ccz_garbage has a proper header claiming 256 bytes, then three bytes that
    // are no zlib stream. metadata_past_end is completed after the table through index 9, so an
    // entry added before it means changing that index.
    std::vector<Case> cases = {
        {"empty.pvr", {}},
        {"short.pvr", std::vector<std::uint8_t>(20, 0)},
        {"bad_tag.pvr", badTag},
        {"bgra_v2.pvr", PvrV2(4, 4, 0x1A, 64, px)},
        {"pvrtc_v2.pvr", PvrV2(32, 32, 0x19, 512, std::vector<std::uint8_t>(512))},
        {"unknown_type.pvr", PvrV2(4, 4, 0x42, 64, px)},
        {"zero_size.pvr", PvrV2(0, 4, 0x12, 64, px)},
        {"huge.pvr", PvrV2(100000, 100000, 0x12, 64, px)},
        {"bgra_v3.pvr", PvrV3(4, 4, 0x0808080861726762ull, 1, 0, px)},
        {"metadata_past_end.pvr", PvrV3(4, 4, kV3RGBA8888, 1, 0, {})},
        {"short_level_v3.pvr", PvrV3(4, 4, kV3RGBA8888, 1, 0, std::vector<std::uint8_t>(40))},
        {"seventeen_levels.pvr", PvrV3(4, 4, kV3RGBA8888, 17, 0, std::vector<std::uint8_t>(200))},
        {"ccz_version3.pvr.ccz", Ccz(PvrV2(4, 4, 0x12, 64, px), 0, 3)},
        {"ccz_type1.pvr.ccz", Ccz(PvrV2(4, 4, 0x12, 64, px), 1, 2)},
        {"ccz_empty.pvr.ccz", {}},
        {"ccz_garbage.pvr.ccz", {'C', 'C', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3}},
    };
    // The metadata length points past the end of the file.
    Put32(cases[9].bytes, 48, 1000);
    // Each file is tried directly, where the caller still has to release the failed object, and
    // through the cache, which must keep no entry for it, as the count at the end confirms.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        auto* t = new GxTexture2D();
        EXPECT_FALSE(t->initWithPVRFile(path.c_str()));
        t->release();
        EXPECT_EQ(GxTextureCache::sharedTextureCache()->addImage(path.c_str()), nullptr);
    }
    auto* t = new GxTexture2D();
    EXPECT_FALSE(t->initWithPVRFile((dir_ + "/missing.pvr").c_str()));
    EXPECT_FALSE(t->initWithPVRFile((dir_ + "/missing.pvr.gz").c_str()));
    t->release();
    EXPECT_EQ(GxTextureCache::sharedTextureCache()->textureCount(), 0u);
}

TEST_F(PVR, InflatersReportLengthsAndRefuseDamage) {
    // On success the inflaters return the length and hand over a new[] buffer for the caller to
    // free. On failure they return -1 and set out to null; otherwise it would still hold the
    // pointer freed after the call before.
    unsigned char* out = nullptr;
    // Exactly one read buffer of output: two reads, the second empty.
    std::vector<std::uint8_t> plain(524288);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 31);
    const std::string gz = dir_ + "/exact.gz";
    ASSERT_TRUE(WriteGz(gz, plain));
    ASSERT_EQ(ZipUtils::gxInflateGZipFile(gz.c_str(), &out), 524288);
    EXPECT_EQ(0, std::memcmp(out, plain.data(), plain.size()));
    delete[] out;
    // Larger output grows the buffer.
    plain.resize(3 * 524288 + 17, 5);
    ASSERT_TRUE(WriteGz(gz, plain));
    ASSERT_EQ(ZipUtils::gxInflateGZipFile(gz.c_str(), &out), static_cast<int>(plain.size()));
    EXPECT_EQ(0, std::memcmp(out, plain.data(), plain.size()));
    delete[] out;
    EXPECT_EQ(ZipUtils::gxInflateGZipFile((dir_ + "/none.gz").c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
    // The limit holds to the byte: up to 64 MiB unpacks (63.5 MiB, where
    // the doubling buffers once stopped, included); one byte more does not.
    const std::size_t limit = ZipUtils::kMaxInflatedSize;
    // Each size ends in a 9; the longer files add a gzip member to the one
    // before (a reader takes the members as one stream), packed fast.
    auto addMember = [&](std::size_t zeros, const char* mode) {
        gzFile f = gzopen(gz.c_str(), mode);
        if (!f) return false;
        const std::vector<std::uint8_t> block(1 << 20);
        bool ok = true;
        for (std::size_t left = zeros; ok && left > 0;) {
            const std::size_t step = std::min(left, block.size());
            ok = gzwrite(f, block.data(), static_cast<unsigned>(step)) == static_cast<int>(step);
            left -= step;
        }
        ok = ok && gzputc(f, 9) == 9;
        return gzclose(f) == Z_OK && ok;
    };
    std::size_t written = 0;
    // limit / 128 is 512 KiB, so the sizes are 63.5 MiB, 64 MiB and one byte more. They must rise,
    // since each file extends the last: the second adds 524287 zeros and a 9, the third a lone 9.
    for (std::size_t n : {limit - limit / 128, limit, limit + 1}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(addMember(n - written - 1, written == 0 ? "wb1" : "ab1"));
        written = n;
        const int got = ZipUtils::gxInflateGZipFile(gz.c_str(), &out);
        if (n <= limit) {
            ASSERT_EQ(got, static_cast<int>(n));
            EXPECT_EQ(out[n - 1], 9);
            delete[] out;
        } else {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(out, nullptr);
        }
    }

    const std::string ccz = write("data.ccz", Ccz(std::vector<std::uint8_t>(1000, 7)));
    ASSERT_EQ(ZipUtils::gxInflateCCZFile(ccz.c_str(), &out), 1000);
    delete[] out;
    // A header claiming more than the cap is refused before allocating.
    auto big = Ccz(std::vector<std::uint8_t>(10, 7));
    // Byte 12 is the top byte of the length, so the claim becomes 0x7F00000A, nearly 2 GiB yet
    // still positive as a signed int.
    big[12] = 0x7F;
    EXPECT_EQ(ZipUtils::gxInflateCCZFile(write("big.ccz", big).c_str(), &out), -1);
    EXPECT_EQ(out, nullptr);
    // Within the cap, but more than deflate packs into the stream's bytes
    // (1,032 to 1, with two bytes of slack): refused; a claim below that is
    // handed on at the real length.
    auto packed = Ccz(std::vector<std::uint8_t>(4000, 0));
    const std::size_t stream = packed.size() - 16;
    const std::size_t refusedFrom = (stream + 2) * 1032;
    // With a stream of 20 bytes, say, the claims would be 20640, 20641, 22703 and 22704, and just
    // the last is refused. The others also exceed the 4000 bytes really there, and the result is
    // 4000, not the claim.
    for (std::size_t claim : {stream * 1032, stream * 1032 + 1, refusedFrom - 1, refusedFrom}) {
        SCOPED_TRACE(claim);
        for (int i = 0; i < 4; ++i)
            packed[12 + i] = static_cast<std::uint8_t>(claim >> (24 - 8 * i));
        const int got = ZipUtils::gxInflateCCZFile(write("claim.ccz", packed).c_str(), &out);
        if (claim < refusedFrom) {
            EXPECT_EQ(got, 4000);
            delete[] out;
        } else {
            EXPECT_EQ(got, -1);
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(PVR, DamagedFilesNeverReadOutOfBounds) {
    // Bytes of valid files changed at random: each load either fails or makes
    // a texture, never reading outside the file (the sanitizer build watches).
    const auto px = std::vector<std::uint8_t>(16 * 4, 0x5A);
    const std::vector<std::vector<std::uint8_t>> seeds = {
        PvrV2(4, 4, 0x12, 64, px),
        PvrV3(4, 4, kV3RGBA8888, 3, 2, std::vector<std::uint8_t>(64 + 16 + 16), 8),
        Ccz(PvrV2(4, 4, 0x13, 32, std::vector<std::uint8_t>(32)))};
    // The fixed seed makes each run change the same bytes, so a failing round can be repeated.
    std::uint32_t state = 777;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        const std::size_t which = round % seeds.size();
        auto bytes = seeds[which];
        const int flips = 1 + next() % 6;
        for (int i = 0; i < flips; ++i)
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 24);
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        auto* t = new GxTexture2D();
        // Failure and success are both accepted, so the result is not looked at; release() has to
        // cope with either.
        t->initWithPVRFile(write(which == 2 ? "fuzz.pvr.ccz" : "fuzz.pvr", bytes).c_str());
        t->release();
    }
    glGetError();
}

TEST_F(PVR, LoadingKeepsTheStateCacheTruthful) {
    // A texture bound through the cache, then a PVR made: binding the first
    // texture again must reach GL.
    std::vector<std::uint8_t> px(4 * 4 * 4, 200);
    auto* first = new GxTexture2D();
    first->initWithData(px.data(), kGxTexture2DPixelFormat_RGBA8888, 4, 4, GxSize(4, 4));
    gxGLBindTexture2D(first->getName());
    auto* pvr = new GxTexture2D();
    ASSERT_TRUE(pvr->initWithPVRFile(
        write("bind.pvr", PvrV2(4, 4, 0x12, 64, std::vector<std::uint8_t>(64, 1))).c_str()));
    // Recording starts after the PVR has loaded, so it covers the rebind alone. If the cache still
    // took first for the bound texture, it would skip the call and the count would be 0.
    gl::ScopedCallRecorder rec;
    gxGLBindTexture2D(first->getName());
    EXPECT_EQ(rec.Count("BindTexture", {GL_TEXTURE_2D, static_cast<double>(first->getName())}), 1u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first->getName());
    pvr->release();
    first->release();
}
