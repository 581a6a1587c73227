// The video output: converts the decoder's current picture into the 320 x 240
// surface and hands it to the view.
#pragma once

#include <atomic>
#include <cstdint>

#include "colorconv/ColorConv.h"
#include "platform/media/CMMutex.h"
#include "player/H264FrameDesc.h"
#include "player/VideoSurface.h"

struct VideoRect {
    int32_t left, top, right, bottom;
};

class CVideoRenderer {
  public:
    CVideoRenderer() = default;
    ~CVideoRenderer();
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    int32_t Setup(void* view, int32_t width, int32_t height, int32_t mode);
    int32_t SetOutput(const VideoRect* rect, int32_t value, int32_t kind);
    int32_t CreateConverter(int32_t width, int32_t height);
    // Converts and presents the descriptor's picture; a descriptor without a
    // picture shows nothing.
    int32_t Render(H264FrameDesc* desc);
    int32_t SetParam(int32_t id, int32_t* value);
    int32_t Release();

    // Pictures handed to the view since the renderer was made.
    int32_t PresentedCount() const { return m_presented.load(); }
    int32_t Rotation() const { return m_rotation; }

  private:
    void DestroyConverter();

    VideoSurface* m_surface = nullptr;
    void* m_view = nullptr;
    ColorConvHandle* m_converter = nullptr;
    int32_t m_convWidth = 0;
    int32_t m_convHeight = 0;
    int32_t m_rotation = 0;
    int32_t m_outputValue = 0;
    VideoRect m_rect{0, 0, 0, 0};
    int32_t m_mode = 0;
    int32_t m_skip = 0;
    CMMutex m_mutex;
    int32_t m_pair[2] = {0, 0};
    std::atomic<int32_t> m_presented{0};
};
