/*
 * Keeps one X connection for the object's life and repacks a window rectangle, fetched as an
 * XImage, into three bytes per pixel.
 */
#include "tests/window/DisplayGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct DisplayGrab::Impl {
    Display* display = nullptr;
};

DisplayGrab::DisplayGrab(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(display.c_str());
}

DisplayGrab::~DisplayGrab() {
    // Null after a failed open, and XCloseDisplay needs a real connection.
    if (impl_->display) XCloseDisplay(impl_->display);
}

bool DisplayGrab::Connected() const {
    return impl_->display != nullptr;
}

std::vector<std::uint8_t> DisplayGrab::Grab(unsigned long window, int x, int y, int width,
                                            int height) {
    std::vector<std::uint8_t> rgb;
    if (!impl_->display || width <= 0 || height <= 0) return rgb;
    XSync(impl_->display, False);
    XImage* image = XGetImage(impl_->display, window, x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image) return rgb;
    // Widened before multiplying, so a large area cannot overflow int.
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            // These shifts presume masks 0xff0000, 0xff00 and 0xff: pixel 0x123456 gives 0x12,
            // 0x34, 0x56.
            rgb.push_back(std::uint8_t((p & image->red_mask) >> 16));
            rgb.push_back(std::uint8_t((p & image->green_mask) >> 8));
            rgb.push_back(std::uint8_t(p & image->blue_mask));
        }
    // The caller owns XGetImage's result; this frees its pixel data too.
    XDestroyImage(image);
    return rgb;
}
