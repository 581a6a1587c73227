/*
 * Turns the bytes of a PVR file, plain or packed as .ccz or .gz, into one GL texture with its
 * mipmap levels. initWithContentsOfFile loads the bytes, tries the version 2 header, then version
 * 3, and goes on to createGLTexture. The unpack functions upload nothing: they pick a row of
 * kPixelFormatInfo and fill m_asMipmaps with pointers into the file bytes, which must therefore
 * stay alive until the upload is done. On failure initWithContentsOfFile releases the object
 * itself, so the caller must not use or release it again.
 */
#include "engine/GxTexturePVR.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "engine/GxConfiguration.h"
#include "engine/GxFileUtils.h"
#include "engine/ZipUtils.h"
#include "engine/gxGLStateCache.h"
#include "platform/foundation/Log.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {

// These values index kPixelFormatInfo, so both lists must keep the same order.
enum {
    kPVRInfoBGRA8888,
    kPVRInfoRGBA8888,
    kPVRInfoRGBA4444,
    kPVRInfoRGBA5551,
    kPVRInfoRGB565,
    kPVRInfoRGB888,
    kPVRInfoA8,
    kPVRInfoL8,
    kPVRInfoLA88,
    kPVRInfoPVRTC2RGB,
    kPVRInfoPVRTC2RGBA,
    kPVRInfoPVRTC4RGB,
    kPVRInfoPVRTC4RGBA,
};

// One row per kPVRInfo value. Compressed rows have no real format or type; createGLTexture sends
// them through CompressedTexImage2D, which takes neither.
const GxPVRTexturePixelFormatInfo kPixelFormatInfo[] = {
    {GL_RGBA, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true, kGxTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true, kGxTexture2DPixelFormat_RGBA8888},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true,
     kGxTexture2DPixelFormat_RGBA4444},
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true, kGxTexture2DPixelFormat_RGB5A1},
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false, kGxTexture2DPixelFormat_RGB565},
    {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false, kGxTexture2DPixelFormat_RGB888},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false, kGxTexture2DPixelFormat_A8},
    {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false, kGxTexture2DPixelFormat_I8},
    {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true,
     kGxTexture2DPixelFormat_AI88},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0xFFFFFFFF, 0xFFFFFFFF, 2, true, false,
     kGxTexture2DPixelFormat_PVRTC2},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0xFFFFFFFF, 0xFFFFFFFF, 2, true, true,
     kGxTexture2DPixelFormat_PVRTC2},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, false,
     kGxTexture2DPixelFormat_PVRTC4},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0xFFFFFFFF, 0xFFFFFFFF, 4, true, true,
     kGxTexture2DPixelFormat_PVRTC4},
};

// Pairs the pixel type in a version 2 header with a row of kPixelFormatInfo.
struct FormatMapV2 {
    std::uint32_t pixelType;
    int info;
};
// The PVRTC entries come last: they are searched only where the GL takes them.
const FormatMapV2 kV2Formats[] = {
    {0x1A, kPVRInfoBGRA8888},   {0x12, kPVRInfoRGBA8888},   {0x10, kPVRInfoRGBA4444},
    {0x11, kPVRInfoRGBA5551},   {0x13, kPVRInfoRGB565},     {0x15, kPVRInfoRGB888},
    {0x1B, kPVRInfoA8},         {0x16, kPVRInfoL8},         {0x17, kPVRInfoLA88},
    {0x18, kPVRInfoPVRTC2RGBA}, {0x19, kPVRInfoPVRTC4RGBA},
};

struct FormatMapV3 {
    std::uint64_t pixelFormat;
    int info;
};
// The first nine entries are uncompressed and the four PVRTC ones follow. unpackPVRv3Data counts
// on this when it searches 9 or 13 entries, so a new uncompressed format goes before them and
// raises both counts.
const FormatMapV3 kV3Formats[] = {
    {0x0808080861726762ull, kPVRInfoBGRA8888},
    {0x0808080861626772ull, kPVRInfoRGBA8888},
    {0x0404040461626772ull, kPVRInfoRGBA4444},
    {0x0105050561626772ull, kPVRInfoRGBA5551},
    {0x0005060500626772ull, kPVRInfoRGB565},
    {0x0008080800626772ull, kPVRInfoRGB888},
    {0x0000000800000061ull, kPVRInfoA8},
    {0x000000080000006Cull, kPVRInfoL8},
    {0x000008080000616Cull, kPVRInfoLA88},
    {0, kPVRInfoPVRTC2RGB},
    {1, kPVRInfoPVRTC2RGBA},
    {2, kPVRInfoPVRTC4RGB},
    {3, kPVRInfoPVRTC4RGBA},
};

constexpr std::uint32_t kPVR2Tag = 0x21525650;
constexpr std::uint32_t kPVR3Version = 0x03525650;
// Both versions have a header of this size. The last field read is the version 3 metadata length,
// in bytes 48 to 51.
constexpr unsigned int kHeaderSize = 52;
constexpr std::uint32_t kPVR3PremultipliedFlag = 2;

std::uint32_t Le32(const unsigned char* p) {
    // Built byte by byte, so the result depends on neither the host's byte order nor the alignment
    // of p. The casts keep a high byte of 0x80 or more from overflowing a signed int when shifted.
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint64_t Le64(const unsigned char* p) {
    return Le32(p) | (std::uint64_t{Le32(p + 4)} << 32);
}

bool IsPOT(unsigned int v) {
    // A power of two has a single bit set: 8 & 7 is 0, but 6 & 5 is 4. Zero is ruled out
    // separately.
    return v && (v & (v - 1)) == 0;
}

// Bytes of one level of w x h pixels in the format; 0 when the GL cannot
// take the format here.
std::uint64_t LevelSize(const GxPVRTexturePixelFormatInfo& info, int infoIndex, unsigned int w,
                        unsigned int h, bool bgraSupported, bool* refused) {
    std::uint64_t blockSize;
    std::uint64_t widthBlocks;
    std::uint64_t heightBlocks;
    switch (infoIndex) {
        case kPVRInfoPVRTC4RGB:
        case kPVRInfoPVRTC4RGBA:
            // A block covers 4 x 4 pixels at 4 bits each, which is 16 * 4 / 8 = 8 bytes.
            blockSize = 4 * 4;
            widthBlocks = w / 4;
            heightBlocks = h / 4;
            break;
        case kPVRInfoPVRTC2RGB:
        case kPVRInfoPVRTC2RGBA:
            // A block covers 8 x 4 pixels at 2 bits each, again 8 bytes.
            blockSize = 8 * 4;
            widthBlocks = w / 8;
            heightBlocks = h / 4;
            break;
        case kPVRInfoBGRA8888:
            if (!bgraSupported) {
                *refused = true;
                return 0;
            }
            [[fallthrough]];
        default:
            blockSize = 1;
            widthBlocks = w;
            heightBlocks = h;
            break;
    }
    // PVRTC stores at least 2 x 2 blocks, so a 4 x 4 level at 4 bits per pixel takes 4 * 8 = 32
    // bytes, not 8.
    widthBlocks = std::max<std::uint64_t>(widthBlocks, 2);
    heightBlocks = std::max<std::uint64_t>(heightBlocks, 2);
    return widthBlocks * heightBlocks * ((blockSize * info.bpp) / 8);
}

// What an upload of one w x h level reads.
std::uint64_t UploadSize(const GxPVRTexturePixelFormatInfo& info, int infoIndex, unsigned int w,
                         unsigned int h) {
    if (info.compressed) {
        bool refused = false;
        // Support for BGRA plays no part here, since no compressed row reaches that case; refused
        // stays false.
        return LevelSize(info, infoIndex, w, h, true, &refused);
    }
    // Rows are unpacked with alignment 1.
    return static_cast<std::uint64_t>(w) * h * (info.bpp / 8);
}

bool SizeAcceptable(unsigned int w, unsigned int h) {
    if (w == 0 || h == 0) return false;
    // A negative limit is raised to 0 before the cast; otherwise it would turn into a huge
    // unsigned value. A limit of 0 refuses every size.
    const unsigned int maxSide = std::min<unsigned int>(
        GxTexturePVR::kMaxSide,
        static_cast<unsigned int>(
            std::max(0, GxConfiguration::sharedConfiguration()->getMaxTextureSize())));
    return w <= maxSide && h <= maxSide;
}

}  // namespace

GxTexturePVR::GxTexturePVR() = default;

GxTexturePVR::~GxTexturePVR() {
    // With m_bRetainName set, the name outlives this object and whoever took it must delete it.
    if (m_uName != 0 && !m_bRetainName) gxGLDeleteTexture(m_uName);
}

void GxTexturePVR::reset() {
    // unpackPVRv2Data appends from this count on, so it has to start at 0.
    m_uNumberOfMipmaps = 0;
    m_uName = 0;
    m_uWidth = 0;
    m_uHeight = 0;
    m_pPixelFormatInfo = nullptr;
    m_bHasAlpha = false;
    m_bHasPremultipliedAlpha = false;
    m_bForcePremultipliedAlpha = false;
    m_bRetainName = false;
}

// Reads a version 2 header and lists the levels. The header is not asked for a level count: levels
// are cut from the data, each half the size of the one before, until the data or the table runs
// out. False means another kind of file, or a size or format that cannot be used here.
bool GxTexturePVR::unpackPVRv2Data(const unsigned char* data, unsigned int len) {
    if (len < kHeaderSize) return false;
    const std::uint32_t height = Le32(data + 4);
    const std::uint32_t width = Le32(data + 8);
    const std::uint32_t flags = Le32(data + 16);
    std::uint32_t dataLength = Le32(data + 20);
    const std::uint32_t alphaMask = Le32(data + 40);
    if (Le32(data + 44) != kPVR2Tag) return false;
    GxConfiguration* conf = GxConfiguration::sharedConfiguration();
    if (!conf->isSupportsNPOT() && (!IsPOT(width) || !IsPOT(height))) return false;
    if (!SizeAcceptable(width, height)) return false;

    const std::uint32_t pixelType = flags & 0xFF;
    // Nine uncompressed entries, plus two PVRTC ones where the GL supports them.
    const int searched = conf->isSupportsPVRTC() ? 11 : 9;
    int infoIndex = -1;
    for (int i = 0; i < searched; ++i) {
        if (kV2Formats[i].pixelType == pixelType) {
            infoIndex = kV2Formats[i].info;
            break;
        }
    }
    if (infoIndex < 0) return false;
    m_pPixelFormatInfo = &kPixelFormatInfo[infoIndex];
    m_uWidth = width;
    m_uHeight = height;
    // Version 2 maps both PVRTC types to RGBA rows, so alpha is judged by the header's mask and
    // not by the table.
    m_bHasAlpha = alphaMask != 0;
    m_eFormat = m_pPixelFormatInfo->ccPixelFormat;
    // The pixel data cannot run past the file, whatever the header says.
    dataLength = std::min<std::uint32_t>(dataLength, len - kHeaderSize);

    std::uint32_t dataOffset = 0;
    unsigned int w = width;
    unsigned int h = height;
    // Each pass takes at least one byte, because LevelSize is 0 only when it refuses, so the loop
    // ends.
    while (dataOffset < dataLength && m_uNumberOfMipmaps < GX_PVRMIPMAP_MAX) {
        bool refused = false;
        const std::uint64_t size =
            LevelSize(*m_pPixelFormatInfo, infoIndex, w, h, conf->isSupportsBGRA8888(), &refused);
        if (refused) return false;
        const std::uint32_t left = dataLength - dataOffset;
        m_asMipmaps[m_uNumberOfMipmaps].address = data + kHeaderSize + dataOffset;
        // The last level may get less than its full size. It is still listed here, and
        // createGLTexture compares the length before uploading.
        m_asMipmaps[m_uNumberOfMipmaps].len =
            static_cast<unsigned int>(std::min<std::uint64_t>(size, left));
        dataOffset += m_asMipmaps[m_uNumberOfMipmaps].len;
        ++m_uNumberOfMipmaps;
        // Sides halve but stop at 1, as GL expects of a mipmap chain: 8 x 2, 4 x 1, 2 x 1, 1 x 1.
        w = std::max(w >> 1, 1u);
        h = std::max(h >> 1, 1u);
    }
    return true;
}

// Reads a version 3 header. Unlike version 2 it states the number of levels, and metadata of
// variable length may lie between header and pixels.
bool GxTexturePVR::unpackPVRv3Data(const unsigned char* data, unsigned int len) {
    if (len < kHeaderSize) return false;
    if (Le32(data) != kPVR3Version) return false;
    const std::uint32_t flags = Le32(data + 4);
    const std::uint64_t pixelFormat = Le64(data + 8);
    GxConfiguration* conf = GxConfiguration::sharedConfiguration();
    const int searched = conf->isSupportsPVRTC() ? 13 : 9;
    int infoIndex = -1;
    for (int i = 0; i < searched; ++i) {
        if (kV3Formats[i].pixelFormat == pixelFormat) {
            infoIndex = kV3Formats[i].info;
            break;
        }
    }
    if (infoIndex < 0) return false;
    m_pPixelFormatInfo = &kPixelFormatInfo[infoIndex];
    m_eFormat = m_pPixelFormatInfo->ccPixelFormat;
    m_bHasAlpha = m_pPixelFormatInfo->alpha;
    // Set only for version 3, where the premultiplied flag is read from the file; for version 2
    // both stay false after reset().
    m_bForcePremultipliedAlpha = true;
    m_bHasPremultipliedAlpha = (flags & kPVR3PremultipliedFlag) != 0;

    const std::uint32_t height = Le32(data + 24);
    const std::uint32_t width = Le32(data + 28);
    const std::uint32_t mipmapCount = Le32(data + 44);
    const std::uint32_t metadataLength = Le32(data + 48);
    if (!SizeAcceptable(width, height)) return false;
    // m_asMipmaps is filled by index below, so the count must fit the table.
    if (mipmapCount > GX_PVRMIPMAP_MAX) return false;
    // len is at least 52 here, so the subtraction cannot wrap, while adding a huge metadata length
    // to the header size could.
    if (metadataLength > len - kHeaderSize) return false;
    m_uWidth = width;
    m_uHeight = height;

    std::uint32_t dataOffset = kHeaderSize + metadataLength;
    unsigned int w = width;
    unsigned int h = height;
    for (std::uint32_t i = 0; i < mipmapCount; ++i) {
        bool refused = false;
        const std::uint64_t size =
            LevelSize(*m_pPixelFormatInfo, infoIndex, w, h, conf->isSupportsBGRA8888(), &refused);
        if (refused) return false;
        // dataOffset never passes len, so this does not wrap. Once the data is used up, left is 0
        // and the remaining levels get length 0.
        const std::uint32_t left = len - dataOffset;
        m_asMipmaps[i].address = data + dataOffset;
        m_asMipmaps[i].len = static_cast<unsigned int>(std::min<std::uint64_t>(size, left));
        dataOffset += m_asMipmaps[i].len;
        w = std::max(w >> 1, 1u);
        h = std::max(h >> 1, 1u);
    }
    m_uNumberOfMipmaps = mipmapCount;
    return true;
}

// Uploads the listed levels into a new texture. On failure the name stays in m_uName, and the
// destructor deletes it after the caller's release().
bool GxTexturePVR::createGLTexture() {
    // With no levels there is nothing to upload: the result is true and no name is made.
    if (m_uNumberOfMipmaps == 0) return true;
    if (m_uName != 0) gxGLDeleteTexture(m_uName);
    // Rows are packed without padding. With GL's default alignment of 4, a row of three RGB888
    // pixels would be read as 12 bytes instead of 9.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::GenTextures(1, &m_uName);
    // Bound through the state cache: a bind it does not know of would leave
    // it believing the previous texture still bound, and skip its next bind.
    gxGLBindTexture2D(m_uName);
    // With a single level a mipmap filter would leave the texture incomplete, and it would sample
    // as black.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      m_uNumberOfMipmaps == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Takes away an error left by earlier calls, so that it is not blamed on the first level.
    gl::GetError();

    const GxPVRTexturePixelFormatInfo& info = *m_pPixelFormatInfo;
    // The row's position in the table is its kPVRInfo value; this holds because both unpack
    // functions point into that table.
    const int infoIndex = static_cast<int>(m_pPixelFormatInfo - kPixelFormatInfo);
    unsigned int w = m_uWidth;
    unsigned int h = m_uHeight;
    for (unsigned int i = 0; i < m_uNumberOfMipmaps; ++i) {
        if (info.compressed && !GxConfiguration::sharedConfiguration()->isSupportsPVRTC())
            return false;
        const GxPVRMipmap& level = m_asMipmaps[i];
        // A level cut short by the end of the file is refused, never read past.
        if (level.len < UploadSize(info, infoIndex, w, h)) {
            plat::Logf(plat::LogLevel::Warning, "engine",
                       "PVR level %u is short (%u bytes for %ux%u)", i, level.len, w, h);
            return false;
        }
        if (info.compressed) {
            gl::CompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), info.internalFormat,
                                     static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                                     static_cast<GLsizei>(level.len), level.address);
        } else {
            gl::TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i),
                           static_cast<GLint>(info.internalFormat), static_cast<GLsizei>(w),
                           static_cast<GLsizei>(h), 0, info.format, info.type, level.address);
        }
        const GLenum err = gl::GetError();
        if (err != GL_NO_ERROR) {
            plat::Logf(plat::LogLevel::Warning, "engine", "PVR level %u upload failed: 0x%04X", i,
                       err);
            return false;
        }
        w = std::max(w >> 1, 1u);
        h = std::max(h >> 1, 1u);
    }
    return true;
}

bool GxTexturePVR::initWithContentsOfFile(const char* path) {
    std::string lower = path ? path : "";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    unsigned char* raw = nullptr;
    long long length = 0;
    // The packed forms are told apart by name alone. Each branch leaves the bytes in raw and a
    // negative length on failure.
    if (lower.find(".ccz") != std::string::npos) {
        length = ZipUtils::gxInflateCCZFile(path, &raw);
    } else if (lower.find(".gz") != std::string::npos) {
        length = ZipUtils::gxInflateGZipFile(path, &raw);
    } else {
        unsigned long size = 0;
        raw = GxFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
        length = raw ? static_cast<long long>(size) : -1;
    }
    // Takes ownership before the first return, so the bytes are freed on every path.
    std::unique_ptr<unsigned char[]> bytes(raw);
    if (length < 0 || !bytes) {
        release();
        return false;
    }
    reset();
    // The unpack functions count in 32 bits, so a longer file is treated as ending at that limit.
    const auto len = static_cast<unsigned int>(std::min<long long>(length, 0xFFFFFFFFll));
    // The order does no harm: version 2 is known by a tag at byte 44, where a version 3 file keeps
    // its level count.
    const bool ok = (unpackPVRv2Data(bytes.get(), len) || unpackPVRv3Data(bytes.get(), len)) &&
                    createGLTexture();
    // The level table points into the file bytes, which go now.
    for (auto& m : m_asMipmaps) m = GxPVRMipmap{};
    if (!ok) {
        release();
        return false;
    }
    return true;
}

}  // namespace gx
