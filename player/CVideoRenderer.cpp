/*
 * Converts decoded I420 pictures to 32-bit pixels on a view's surface and presents them. Setup
 * makes the surface, SetOutput chooses the target rectangle and rotation, and Render builds the
 * converter when it first needs one, keeping it until the picture size or the output changes.
 * Render, SetOutput and SetParam share m_mutex; Setup and Release do not take it, so they belong
 * before drawing starts and after it has ended.
 */
#include "player/CVideoRenderer.h"

#include "player/VideoView.h"

CVideoRenderer::~CVideoRenderer() {
    Release();
}

int32_t CVideoRenderer::Setup(void* view, int32_t width, int32_t height, int32_t mode) {
    // Until Release is called, a second Setup keeps the present surface and ignores its arguments.
    if (m_surface) return 0;
    m_view = view;
    m_rect = VideoRect{0, 0, width, height};
    m_surface = VideoSurfaceCreate(static_cast<VideoView*>(view));
    m_mode = mode;
    m_skip = 0;
    return m_surface ? 0 : 1;
}

void CVideoRenderer::DestroyConverter() {
    if (m_converter) ColorConvDestroy(m_converter);
    m_converter = nullptr;
    m_convWidth = m_convHeight = 0;
}

int32_t CVideoRenderer::SetOutput(const VideoRect* rect, int32_t value, int32_t kind) {
    CMAutoLock lock(m_mutex);
    // Rectangle size and rotation are fixed when a converter is created, so the old one is dropped
    // and the next Render makes its successor.
    DestroyConverter();
    if (rect) m_rect = *rect;
    m_outputValue = value;
    static const int32_t kRotation[4] = {0, 3, 6, 5};
    // Kind 1 gives 3, while a kind outside 0 to 3, such as 4 or -1, gives 0.
    m_rotation = (kind >= 0 && kind < 4) ? kRotation[kind] : 0;
    return 0;
}

int32_t CVideoRenderer::CreateConverter(int32_t width, int32_t height) {
    if (m_converter) return 0;
    ColorConvFormat dst{kColorConvBgrx32, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                        nullptr};
    ColorConvFormat src{kColorConvI420, width, height, nullptr};
    ColorConvParam param{};
    param.sampling = 1;
    param.rotation = m_rotation;
    param.quality = m_mode == 1 ? 5 : 3;
    param.alignment = 256;
    int32_t result = ColorConvCreate(&dst, &src, &param, &m_converter);
    // The handle decides success; without one, a result of 0 is turned into 3 so the caller still
    // sees an error.
    if (!m_converter) return result ? result : 3;
    m_convWidth = width;
    m_convHeight = height;
    return 0;
}

int32_t CVideoRenderer::Render(H264FrameDesc* desc) {
    if (!m_surface || !desc) return 0;
    CMAutoLock lock(m_mutex);
    if (m_skip == 1) return 0;
    // No picture in the descriptor: nothing to show.
    if (!HoldsPicture(desc)) return 0;
    // A new picture size needs a converter of its own.
    if (m_converter && (desc->width != m_convWidth || desc->height != m_convHeight))
        DestroyConverter();
    if (!m_converter) {
        int32_t result = CreateConverter(desc->width, desc->height);
        if (result != 0) return result;
    }
    VideoSurfaceInfo info{};
    VideoSurfaceGetInfo(m_surface, &info);
    if (!info.pixels) return 1;
    // Address of the rectangle's top left pixel at 4 bytes each: top 10, left 20 and a stride of
    // 1280 give 12800 + 80 = 12880.
    uint8_t* dstPlanes[3] = {info.pixels + m_rect.top * info.stride + m_rect.left * 4, nullptr,
                             nullptr};
    int32_t dstPitches[3] = {info.stride, 0, 0};
    const uint8_t* srcPlanes[3] = {desc->planeY, desc->planeU, desc->planeV};
    int32_t srcPitches[3] = {desc->pitchY, desc->pitchUV, desc->pitchUV};
    ColorConvRect rect{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top};
    int32_t result =
        ColorConvConvert(m_converter, dstPlanes, &rect, dstPitches, srcPlanes, srcPitches);
    // A failed conversion presents nothing rather than a stale frame.
    if (result != 0) return result;
    VideoSurfacePresent(m_surface);
    ++m_presented;
    return 0;
}

int32_t CVideoRenderer::SetParam(int32_t id, int32_t* value) {
    CMAutoLock lock(m_mutex);
    if (id == 4199) {
        if (value) m_skip = *value;
        return 0;
    }
    // A null value clears the pair, whereas for id 4199 it changes nothing.
    if (id == 11) {
        m_pair[0] = value ? value[0] : 0;
        m_pair[1] = value ? value[1] : 0;
        return 0;
    }
    return 3;
}

int32_t CVideoRenderer::Release() {
    DestroyConverter();
    VideoSurfaceDestroy(m_surface);
    // Cleared so that Render returns early and a later Setup makes a new surface.
    m_surface = nullptr;
    return 0;
}
