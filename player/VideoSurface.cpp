/*
 * Creates, describes and frees a pixel buffer, and passes its contents to a view as a separate
 * image. The surface record and its pixels are two allocations that live and die together. The
 * view is only pointed to, so it must outlive any call that presents the surface.
 */
#include "player/VideoSurface.h"

#include <memory>

#include "platform/media/PlatMem.h"
#include "player/PlayerTypes.h"
#include "player/VideoView.h"

namespace {

int32_t StrideOf(const VideoSurface* s) {
    // Rounds a row of 32-bit pixels up to whole 4-byte units, which never adds padding: 320 wide
    // gives 10271 / 32 = 320 units, or 1280 bytes. The allocation in VideoSurfaceCreateRect relies
    // on this, as it counts width * 4 bytes per row.
    return ((s->right - s->left) * 32 + 31) / 32 * 4;
}

}  // namespace

VideoSurface* VideoSurfaceCreateRect(VideoView* view, const int32_t rect[4]) {
    if (!view || !rect) return nullptr;
    int32_t width = rect[2] - rect[0], height = rect[3] - rect[1];
    // Empty or inverted rectangles are refused, and the upper limit keeps the buffer at 256 MiB or
    // less.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return nullptr;
    auto* surface = static_cast<VideoSurface*>(PlatMemAlloc(nullptr, sizeof(VideoSurface)));
    if (!surface) return nullptr;
    *surface = VideoSurface{rect[0], rect[1], rect[2], rect[3], nullptr, view};
    size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    surface->pixels = static_cast<uint8_t*>(PlatMemAlloc(nullptr, bytes));
    if (!surface->pixels) {
        PlatMemFree(nullptr, surface);
        return nullptr;
    }
    PlatMemSet(surface->pixels, 0, bytes);
    return surface;
}

VideoSurface* VideoSurfaceCreate(VideoView* view) {
    PlayerPrintf("hDevice=0x%lx,height=%f,width=%f",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view)), 0.0, 0.0);
    static const int32_t kRect[4] = {0, 0, 320, 240};
    return VideoSurfaceCreateRect(view, kRect);
}

int32_t VideoSurfaceDestroy(VideoSurface* surface) {
    if (!surface) return 2;
    // The pixels go first because their address is held in the record freed next.
    PlatMemFree(nullptr, surface->pixels);
    PlatMemFree(nullptr, surface);
    return 0;
}

int32_t VideoSurfaceGetInfo(VideoSurface* surface, VideoSurfaceInfo* info) {
    if (!surface || !info) return 2;
    info->width = surface->right - surface->left;
    info->height = surface->bottom - surface->top;
    info->stride = StrideOf(surface);
    // Lends the surface's own buffer, which is valid only until VideoSurfaceDestroy.
    info->pixels = surface->pixels;
    return 0;
}

int32_t VideoSurfacePresent(VideoSurface* surface) {
    if (!surface || !surface->view || !surface->pixels) return 0;
    auto image = std::make_shared<VideoImage>();
    image->width = surface->right - surface->left;
    image->height = surface->bottom - surface->top;
    int32_t stride = StrideOf(surface);
    image->pixels.resize(static_cast<size_t>(image->width) * 4 *
                         static_cast<size_t>(image->height));
    // The image is a copy in red, green, blue order; the surface keeps its own.
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* src = surface->pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        uint8_t* dst = image->pixels.data() + static_cast<size_t>(y) * image->width * 4;
        for (int32_t x = 0; x < image->width; ++x) {
            dst[4 * x] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x];
            dst[4 * x + 3] = 0;
        }
    }
    // The pending image must be set before the update is asked for, or the view would show the
    // previous one.
    surface->view->setImageForUpdate(std::move(image));
    surface->view->updateView();
    return 0;
}
