// PNG, JPEG and GIF decoding into straight RGBA. Every size is checked before
// anything is allocated, and any decoder fault answers nullptr.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/graphics/Image.h"

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace gfx {
namespace {

thread_local int64_t decodeLimit = kMaxImagePixels;

// Both sides are bounded before the multiplication, which therefore cannot overflow. decodeLimit
// is per thread, so a limit set on one thread does not touch decodes on another.
bool SizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= kMaxImagePixels &&
           w * h <= decodeLimit;
}

}  // namespace

ScopedDecodeLimit::ScopedDecodeLimit(int64_t maxPixels) : previous_(decodeLimit) {
    // Nested scopes can only tighten: within a limit of 1000000, asking for 4000000 leaves
    // 1000000. Each destructor puts back what its constructor found, so scopes must end in reverse
    // order on their own thread.
    decodeLimit = std::min(decodeLimit, maxPixels);
}

ScopedDecodeLimit::~ScopedDecodeLimit() {
    decodeLimit = previous_;
}

int64_t ScopedDecodeLimit::MaxPixels() {
    return decodeLimit;
}

// ---- PNG ----

ImagePtr DecodePNG(const uint8_t* data, size_t size) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // This reads only the header, so the size can be refused before the pixel buffer exists.
    if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
    if (!SizeAllowed(img.width, img.height)) {
        png_image_free(&img);
        return nullptr;
    }
    // Set after the header read, which fills in the file's own format; libpng then converts grey,
    // palette and 16-bit files to 8-bit RGBA.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(size_t(img.width) * img.height * 4);
    if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&img);
        return nullptr;
    }
    int w = img.width, h = img.height;
    png_image_free(&img);
    return Image::Create(w, h, std::move(rgba));
}

// ---- JPEG ----

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and the callbacks cast that
// to JpegError.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    bool truncated;
};

// libjpeg's default handler ends the process; this one jumps back to the setjmp in DecodeJpegInto.
void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    // The library fills a cut-off file with grey and calls it a warning; a
    // truncated file must give no image.
    if (level < 0 && err->mgr.msg_code == JWRN_JPEG_EOF) err->truncated = true;
}

uint16_t Read16(const uint8_t* p, bool le) {
    return le ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
}
uint32_t Read32(const uint8_t* p, bool le) {
    return le ? p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)
              : (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The EXIF orientation tag (1..8) of an APP1 block, 1 when absent or damaged.
int ExifOrientation(const uint8_t* d, size_t n) {
    // 14 bytes are the 6-byte prefix plus the 8-byte header with the byte order and the offset of
    // the entry table. Offsets count from t, so n is shortened to match.
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 1;
    const uint8_t* t = d + 6;
    n -= 6;
    bool le;
    if (t[0] == 'I' && t[1] == 'I')
        le = true;
    else if (t[0] == 'M' && t[1] == 'M')
        le = false;
    else
        return 1;
    uint32_t ifd = Read32(t + 4, le);
    // n is at least 8 here, so n - 2 does not wrap, and the two count bytes at ifd lie inside the
    // block.
    if (ifd > n - 2) return 1;
    uint16_t count = Read16(t + ifd, le);
    for (uint32_t i = 0; i < count; ++i) {
        size_t e = size_t(ifd) + 2 + size_t(i) * 12;
        // A count larger than the block really holds ends the scan here instead of reading past
        // the end.
        if (e + 12 > n) break;
        if (Read16(t + e, le) == 0x0112 && Read16(t + e + 2, le) == 3) {
            // The value field starts at offset 8 of the 12-byte entry, and a 16-bit value fills
            // its first two bytes in either byte order.
            int v = Read16(t + e + 8, le);
            return (v >= 1 && v <= 8) ? v : 1;
        }
    }
    return 1;
}

// EXIF numbers the turns differently from the enum, so a cast would not do: 6 is Right (3) and 3
// is Down (1). 1 takes the default.
ImageOrientation FromExif(int v) {
    switch (v) {
        case 2:
            return ImageOrientation::UpMirrored;
        case 3:
            return ImageOrientation::Down;
        case 4:
            return ImageOrientation::DownMirrored;
        case 5:
            return ImageOrientation::LeftMirrored;
        case 6:
            return ImageOrientation::Right;
        case 7:
            return ImageOrientation::RightMirrored;
        case 8:
            return ImageOrientation::Left;
        default:
            return ImageOrientation::Up;
    }
}

// Kept free of objects with destructors: longjmp leaves through it.
bool DecodeJpegInto(jpeg_decompress_struct* cinfo, JpegError* err, const uint8_t* data, size_t size,
                    std::vector<uint8_t>* rgba, int* w, int* h, int* exif) {
    // A fatal libjpeg error in the calls below comes back here and answers false. What must
    // outlive the jump belongs to DecodeJPEG, which also does the cleanup.
    if (setjmp(err->jump)) return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    // Must precede jpeg_read_header, which otherwise drops the block holding the orientation.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            *exif = ExifOrientation(m->data, m->data_length);
            break;
        }
    }
    // Set after the header read, which chooses a default colour space. This libjpeg-turbo format
    // fills the fourth byte with 255.
    cinfo->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(cinfo);
    *w = cinfo->output_width;
    *h = cinfo->output_height;
    if (!SizeAllowed(*w, *h) || cinfo->output_components != 4) return false;
    rgba->resize(size_t(*w) * *h * 4);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = rgba->data() + size_t(cinfo->output_scanline) * *w * 4;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
        if (err->truncated) return false;
    }
    jpeg_finish_decompress(cinfo);
    // The end of the data can also be noticed while finishing, after the last row, hence a second
    // look at the flag.
    return !err->truncated;
}

}  // namespace

ImagePtr DecodeJPEG(const uint8_t* data, size_t size) {
    if (!data || size < 4) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegError err;
    // Zeroed so that jpeg_destroy_decompress finds nothing to free if creation itself failed.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    // Both overrides must follow jpeg_std_error, which fills in the default handlers.
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegMessage;
    err.truncated = false;
    std::vector<uint8_t> rgba;
    int w = 0, h = 0, exif = 1;
    bool ok = DecodeJpegInto(&cinfo, &err, data, size, &rgba, &w, &h, &exif);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) return nullptr;
    return Image::Create(w, h, std::move(rgba), 1, FromExif(exif));
}

// ---- GIF (first frame) ----

namespace {

struct GifReader {
    const uint8_t* data;
    size_t size, pos;
};

int GifRead(GifFileType* gif, GifByteType* buf, int len) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    if (len < 0) return 0;
    // pos stays at or below size, so the subtraction does not wrap. At the end of the data the
    // count falls short, which giflib takes as a read error.
    size_t n = std::min(size_t(len), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

// Closes the handle on every return path of DecodeGIFFirstFrame. It is declared after the reader
// there, so the reader outlives the handle that uses it.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int e;
        if (gif) DGifCloseFile(gif, &e);
    }
};

}  // namespace

ImagePtr DecodeGIFFirstFrame(const uint8_t* data, size_t size) {
    GifReader reader{data, size, 0};
    int error = 0;
    GifCloser closer{DGifOpen(&reader, GifRead, &error)};
    GifFileType* gif = closer.gif;
    if (!gif) return nullptr;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return nullptr;
        if (type == TERMINATE_RECORD_TYPE) return nullptr;  // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return nullptr;
            // ext[0] is the block's length, bit 0 of ext[1] says whether there is a transparent
            // index, and ext[4] holds it. -1 matches no pixel, as indices run from 0 to 255.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            // The remaining sub-blocks must be read before the next record can be.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return nullptr;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return nullptr;
        const GifImageDesc& d = gif->Image;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || !SizeAllowed(d.Width, d.Height)) return nullptr;
        int64_t cw = gif->SWidth, ch = gif->SHeight;
        // An unusable canvas size is replaced by the box from the origin to the frame's far
        // corner: a 20 x 10 frame at (5, 3) gives 25 x 13.
        if (!SizeAllowed(cw, ch)) cw = d.Width + int64_t(d.Left), ch = d.Height + int64_t(d.Top);
        if (!SizeAllowed(cw, ch)) return nullptr;
        // Starts fully transparent; skipped pixels and the area outside the frame stay so.
        std::vector<uint8_t> rgba(size_t(cw) * ch * 4, 0);
        std::vector<GifPixelType> line(d.Width);
        // Interlaced rows arrive in four passes. For 10 rows they are 0 and 8, then 4, then 2 and
        // 6, then the odd ones.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = d.Interlace ? 4 : 1;
        for (int p = 0; p < passes; ++p) {
            const int start = d.Interlace ? kStart[p] : 0, step = d.Interlace ? kStep[p] : 1;
            for (int y = start; y < d.Height; y += step) {
                // Read before the range test: a row outside the canvas must still be consumed to
                // reach the next one.
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return nullptr;
                const int64_t cy = int64_t(d.Top) + y;
                if (cy < 0 || cy >= ch) continue;
                for (int x = 0; x < d.Width; ++x) {
                    const int64_t cx = int64_t(d.Left) + x;
                    const int idx = line[x];
                    if (cx < 0 || cx >= cw || idx == transparent || idx >= map->ColorCount)
                        continue;
                    uint8_t* px = &rgba[(size_t(cy) * cw + cx) * 4];
                    px[0] = map->Colors[idx].Red;
                    px[1] = map->Colors[idx].Green;
                    px[2] = map->Colors[idx].Blue;
                    px[3] = 255;
                }
            }
        }
        return Image::Create(int(cw), int(ch), std::move(rgba));
    }
}

}  // namespace gfx
