#include "player/VideoPlayer.h"

#include <cstring>

#include "player/PlayerTypes.h"

namespace {

// Conversion quality 5 for the room's pictures.
constexpr int32_t kPlayerMode = 1;

}  // namespace

VideoPlayer::VideoPlayer(VideoView* view) : m_videoView(view) {}

VideoPlayer::~VideoPlayer() {
    stopVideo();
}

std::string VideoPlayer::PlayerUrlFor(const std::string& url) {
    std::string text = url;
    // The RTMP library then connects any scheme it does not know as plain
    // RTMP and drops the ".flv" suffix from the play path.
    if (text.compare(0, 4, "rtmp") == 0) {
        text.replace(0, 4, "http");
        text += ".flv";
    }
    if (text.size() > static_cast<size_t>(PLAYER_URL_SIZE - 1)) return std::string();
    return text;
}

void VideoPlayer::playVideo(const std::string& url) {
    if (m_videoHanlde) return;
    std::string text = PlayerUrlFor(url);
    if (text.empty()) {
        PlayerPrintf("[=ERR =]The stream address is too long to play");
        return;
    }
    m_videoHanlde = PlayerCreate();
    if (!m_videoHanlde) return;
    PlayerOpenParam param;
    std::memset(&param, 0, sizeof(param));
    param.view = m_videoView;
    param.left = 0;
    param.top = 0;
    param.right = 320;
    param.bottom = 240;
    param.mode = kPlayerMode;
    std::memcpy(param.url, text.c_str(), text.size() + 1);
    if (PlayerOpen(m_videoHanlde, &param) != 0 || PlayerPlay(m_videoHanlde) != 0) {
        PlayerDestroy(m_videoHanlde);
        m_videoHanlde = nullptr;
    }
}

void VideoPlayer::stopVideo() {
    if (!m_videoHanlde) return;
    PlayerStop(m_videoHanlde);
    PlayerDestroy(m_videoHanlde);
    m_videoHanlde = nullptr;
}
