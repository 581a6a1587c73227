// The view the player hands its pictures to. The app's image view shows
// `image()`; the player sets the pending image from its own thread and asks
// for it to be shown on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// An RGB picture, 4 bytes per pixel (red, green, blue, unused), rows of
// width * 4 bytes. Never changed once handed to a view.
struct VideoImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

class VideoView : public std::enable_shared_from_this<VideoView> {
  public:
    // Runs a task on the main thread without waiting for it.
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    VideoView() = default;
    virtual ~VideoView();
    VideoView(const VideoView&) = delete;
    VideoView& operator=(const VideoView&) = delete;

    void setImageForUpdate(std::shared_ptr<const VideoImage> image);
    std::shared_ptr<const VideoImage> imageForUpdate() const;
    // Asks the main thread to run update and returns at once. Without a
    // poster, update runs on the calling thread.
    void updateView();
    // Main thread: shows the pending image.
    void update();
    // The image shown.
    std::shared_ptr<const VideoImage> image() const;

    void setMainThreadPoster(MainThreadPoster poster);

  protected:
    // Called after update changed the shown image.
    virtual void ImageShown() {}

  private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const VideoImage> m_imageForUpdate;
    std::shared_ptr<const VideoImage> m_image;
    MainThreadPoster m_poster;
    // Alive while the view is: a task posted for a view that nobody
    // shares-owns holds a weak reference to this and finds it gone once the
    // view is destroyed (views live and die on the main thread, where the
    // task runs).
    std::shared_ptr<VideoView*> m_alive = std::make_shared<VideoView*>(this);
};
