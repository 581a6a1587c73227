// The room's stream player: one playback at a time on the room's video view.
#pragma once

#include <string>

#include "player/PlayerApi.h"

class VideoView;

class VideoPlayer {
  public:
    // Remembers the view (not owned); no stream runs yet.
    explicit VideoPlayer(VideoView* view);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    static VideoPlayer* initWithVideoView(VideoView* view) { return new VideoPlayer(view); }

    // Starts a playback unless one runs.
    void playVideo(const std::string& url);
    // Stops and destroys the running playback, if any.
    void stopVideo();

    PlayerHandle videoHanlde() const { return m_videoHanlde; }

    // The text given to the player for a room's address: "rtmp" becomes
    // "http" and ".flv" is appended. Empty when it does not fit.
    static std::string PlayerUrlFor(const std::string& url);

  private:
    PlayerHandle m_videoHanlde = nullptr;
    VideoView* m_videoView;
};
