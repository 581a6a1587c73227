// The 32-bit frame surface the video output converts into, and its hand-over
// to the view as an image.
#pragma once

#include <cstdint>

class VideoView;

struct VideoSurface {
    int32_t left, top, right, bottom;
    uint8_t* pixels;  // blue, green, red, 0 per pixel; rows of Stride bytes
    VideoView* view;
};

struct VideoSurfaceInfo {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* pixels;
};

// A 320 x 240 surface for the view; null without a view or memory.
VideoSurface* VideoSurfaceCreate(VideoView* view);
VideoSurface* VideoSurfaceCreateRect(VideoView* view, const int32_t rect[4]);
int32_t VideoSurfaceDestroy(VideoSurface* surface);
int32_t VideoSurfaceGetInfo(VideoSurface* surface, VideoSurfaceInfo* info);
// Hands a copy of the surface to the view as an RGB image.
int32_t VideoSurfacePresent(VideoSurface* surface);
