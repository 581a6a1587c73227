// Until the colour converter is in, pictures are counted but not converted.
#include "player/CVideoRenderer.h"

CVideoRenderer::~CVideoRenderer() {
    Release();
}

int32_t CVideoRenderer::Setup(void* view, int32_t width, int32_t height, int32_t mode) {
    if (m_hasSurface) return 0;
    m_view = view;
    m_rect = VideoRect{0, 0, width, height};
    m_hasSurface = true;
    m_mode = mode;
    m_skip = 0;
    return 0;
}

int32_t CVideoRenderer::SetOutput(const VideoRect* rect, int32_t value, int32_t kind) {
    CMAutoLock lock(m_mutex);
    if (rect) m_rect = *rect;
    m_outputValue = value;
    static const int32_t kRotation[4] = {0, 3, 6, 5};
    m_rotation = (kind >= 0 && kind < 4) ? kRotation[kind] : 0;
    return 0;
}

int32_t CVideoRenderer::Render(H264FrameDesc* desc) {
    if (!m_hasSurface || !desc) return 0;
    CMAutoLock lock(m_mutex);
    if (m_skip == 1) return 0;
    ++m_presented;
    return 0;
}

int32_t CVideoRenderer::SetParam(int32_t id, int32_t* value) {
    CMAutoLock lock(m_mutex);
    if (id == 4199) {
        if (value) m_skip = *value;
        return 0;
    }
    if (id == 11) {
        m_pair[0] = value ? value[0] : 0;
        m_pair[1] = value ? value[1] : 0;
        return 0;
    }
    return 3;
}

int32_t CVideoRenderer::Release() {
    m_hasSurface = false;
    return 0;
}
