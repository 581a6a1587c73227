/*
 * Passes images from the player to the view in two steps: a pending image is stored under the
 * mutex, then update makes it the shown one. The update runs through the poster when one is set,
 * otherwise directly on the caller's thread.
 */
#include "player/VideoView.h"

VideoView::~VideoView() {
    setImageForUpdate(nullptr);
    m_alive.reset();
}

void VideoView::setImageForUpdate(std::shared_ptr<const VideoImage> image) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_imageForUpdate = std::move(image);
}

std::shared_ptr<const VideoImage> VideoView::imageForUpdate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_imageForUpdate;
}

std::shared_ptr<const VideoImage> VideoView::image() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

void VideoView::setMainThreadPoster(MainThreadPoster poster) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_poster = std::move(poster);
}

void VideoView::updateView() {
    MainThreadPoster poster;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The poster is copied so that it is called unlocked: one that ran its task at once would
        // otherwise deadlock in update, which takes the same mutex.
        poster = m_poster;
    }
    if (!poster) {
        update();
        return;
    }
    // A view that went away before the task ran is simply not updated.
    std::weak_ptr<VideoView> weak = weak_from_this();
    if (weak.expired()) {
        std::weak_ptr<VideoView*> alive = m_alive;
        poster([alive] {
            if (auto view = alive.lock()) (*view)->update();
        });
        return;
    }
    poster([weak] {
        if (auto view = weak.lock()) view->update();
    });
}

void VideoView::update() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Our own reference: a newer pending image cannot free this one.
        m_image = m_imageForUpdate;
    }
    // Called after the lock is released, so an override can call image().
    ImageShown();
}
