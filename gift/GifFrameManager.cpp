/*
 * Runs a GIF decoder on a worker thread and passes its frames to one consumer. The worker reads
 * the file, composes image after image and queues a copy of each canvas, sleeping while the queue
 * is too full; the mutex guards that queue alone. Popped frames move to a second list that has no
 * lock, so popping and releasing belong on the same thread. Destruction wakes the worker and waits
 * for it.
 */
#include "gift/GifFrameManager.h"

#include <system_error>

#include "gift/GifReader.h"

namespace gift {

namespace {
constexpr size_t kMaxQueued = 5;  // the producer waits once more than this are queued
// Frames handed out and not released stay valid; past this many the oldest
// goes (the scene releases each frame before it takes the next).
constexpr size_t kMaxHandedOut = 8;
}  // namespace

GifFrameManager::GifFrameManager() = default;

GifFrameManager::~GifFrameManager() {
    stop_ = true;
    {
        // Taking the lock before notifying means the worker either has yet to test stop_ or is
        // already waiting; otherwise the wake-up could fall between its test and its sleep, and
        // join() would hang.
        std::lock_guard<std::mutex> lock(mutex_);
        cond_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

bool GifFrameManager::start(const std::string& path) {
    // The thread stays joinable after run() returns, so a manager plays one file in its life.
    if (thread_.joinable()) return false;
    if (path.empty()) {
        finished_ = true;
        return false;
    }
    path_ = path;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        finished_ = true;  // so the gift queue moves on
        return false;
    }
    return true;
}

void GifFrameManager::run() {
    std::unique_ptr<GifFile> gif = readGifFile(path_);
    if (!gif) {
        finished_ = true;
        return;
    }
    width_ = gif->screen.width;
    height_ = gif->screen.height;
    GifComposeState state;
    while (!stop_) {
        const uint8_t* canvas = nullptr;
        int delay = 0;
        GifComposeResult r = composeNextFrame(*gif, state, &canvas, &delay);
        if (r == GifComposeResult::Done) break;
        // composeNextFrame leaves the index on the image it used; without this step the same image
        // would come again.
        state.index += 1;
        if (r == GifComposeResult::Frame) {
            pushFrame(canvas, static_cast<int>(state.canvas.size()),
                      static_cast<float>(delay) / 100.0f);
        }
    }
    finished_ = true;
}

int GifFrameManager::pushFrame(const uint8_t* data, int size, float delay) {
    if (!data || size <= 0) return -1;
    auto frame = std::make_unique<_GifFrameBuf>();
    try {
        frame->data.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return -1;  // the frame is dropped
    }
    frame->size = size;
    frame->delay = delay;
    std::unique_lock<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
    // The wait follows the push and gives up the mutex: a sixth frame is queued at once, and the
    // worker sleeps until a pop leaves five.
    cond_.wait(lock, [&] { return frames_.size() <= kMaxQueued || stop_; });
    return static_cast<int>(frames_.size());
}

_GifFrameBuf* GifFrameManager::popFrame(int* stillRunning) {
    // Read before the queue is looked at: once this gives 0 no frame can follow, whereas reading
    // it afterwards could miss a last frame queued in between.
    if (stillRunning) *stillRunning = finished_ ? 0 : 1;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || frames_.empty()) return nullptr;
    std::unique_ptr<_GifFrameBuf> frame = std::move(frames_.front());
    frames_.pop_front();
    if (frames_.size() <= kMaxQueued) cond_.notify_all();
    lock.unlock();
    handedOut_.push_back(std::move(frame));
    if (handedOut_.size() > kMaxHandedOut) handedOut_.pop_front();
    return handedOut_.back().get();
}

void GifFrameManager::releaseFrame(_GifFrameBuf* frame) {
    for (auto it = handedOut_.begin(); it != handedOut_.end(); ++it) {
        if (it->get() == frame) {
            handedOut_.erase(it);
            return;
        }
    }
}

bool GifFrameManager::getCanvasSize(int* width, int* height) const {
    if (!width || !height) return false;
    *width = width_;
    *height = height_;
    return true;
}

size_t GifFrameManager::queuedCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
}

}  // namespace gift
