#pragma once
// Decodes a GIF on a thread of its own into full-screen RGBA frames and hands
// them to the main thread through a queue of at most six frames. The
// consumer never blocks: it try-locks and comes back on its next step.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gift {

struct _GifFrameBuf {
    std::vector<uint8_t> data;  // RGBA8888 of the logical screen
    int size = 0;               // bytes
    float delay = 0;            // seconds
};

class GifFrameManager {
  public:
    GifFrameManager();
    virtual ~GifFrameManager();
    GifFrameManager(const GifFrameManager&) = delete;
    GifFrameManager& operator=(const GifFrameManager&) = delete;

    // Starts the decoder thread; false for an empty path or a thread that
    // could not start (the manager then counts as finished).
    bool start(const std::string& path);

    // Decoder side: queues a copy; waits while more than five frames are
    // queued. Answers the number queued, or -1 for no data.
    int pushFrame(const uint8_t* data, int size, float delay);

    // Consumer side: the oldest queued frame, or nothing when the queue is
    // empty or the decoder holds the lock. `stillRunning` is set to 0 once
    // the decoder has finished, non-zero before.
    _GifFrameBuf* popFrame(int* stillRunning);
    // Frees a frame from popFrame; frames not yet released stay valid.
    void releaseFrame(_GifFrameBuf* frame);
    bool getCanvasSize(int* width, int* height) const;

    bool isFinished() const { return finished_.load(); }
    size_t queuedCount();

  private:
    void run();

    std::string path_;
    std::atomic<int> width_{0}, height_{0};
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::unique_ptr<_GifFrameBuf>> frames_;
    std::deque<std::unique_ptr<_GifFrameBuf>> handedOut_;  // consumer side only
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace gift
