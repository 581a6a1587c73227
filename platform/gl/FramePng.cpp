/*
 * Encodes an in-memory frame as an RGBA PNG through libpng, one row at a time. Frames are kept top
 * row first, which is the order PNG wants, so no flip is needed.
 */
#include <png.h>

#include <cstdio>

#include "platform/gl/GLSurface.h"

namespace plat::gl {

bool WritePng(const Frame& frame, const std::string& path) {
    if (frame.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to the setjmp below. Volatile keeps this local's
    // value defined after the jump, so a failed write still reads false.
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < frame.height; ++y) {
            png_write_row(png, const_cast<png_bytep>(frame.Pixel(0, y)));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose comes first in the expression so that the file is closed even when encoding failed.
    // It also flushes buffered bytes, so a full disk may show only here.
    return std::fclose(f) == 0 && ok;
}

}  // namespace plat::gl
