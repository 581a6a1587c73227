/*
 * Encodes the stored pixels of an image as a JPEG in memory. They are first flattened to RGB,
 * since the format has no alpha, then fed row by row to libjpeg. Orientation and scale are not
 * written, so a turned image needs Upright first.
 */
#include "platform/graphics/JPEGEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace gfx {

namespace {

// mgr comes first because OnError casts the pointer libjpeg holds back to ErrorExit.
struct ErrorExit {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void OnError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorExit*>(info->err)->jump, 1);
}

}  // namespace

std::vector<uint8_t> EncodeJPEG(const Image& image, int quality) {
    const int w = image.PixelWidth(), h = image.PixelHeight();
    if (w <= 0 || h <= 0) return {};
    // Rows as RGB, transparent parts over white.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    const auto& rgba = image.RGBA();
    // Rounded blend: black at alpha 128 gives (0 + 32385 + 127) / 255 = 127, and alpha 0 gives 255
    // whatever the colour.
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const unsigned a = rgba[i * 4 + 3];
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = uint8_t((rgba[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
    }

    jpeg_compress_struct cinfo{};
    ErrorExit err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnError;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * w * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_finish_compress sets the final address and length. The library allocated this buffer
    // with malloc, so it is copied and then freed.
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

}  // namespace gfx
