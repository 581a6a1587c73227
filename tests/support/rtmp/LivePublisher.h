// A test-side publisher: sends the tags of an FLV file to an RTMP server's
// live application in real time, from its own thread, looping the file with
// its times running on. A gap stops sending for a while, as a stalled
// encoder would, and the stream then goes on at the time it has reached.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class LivePublisher {
  public:
    LivePublisher() = default;
    ~LivePublisher();
    LivePublisher(const LivePublisher&) = delete;
    LivePublisher& operator=(const LivePublisher&) = delete;

    // False when the file holds no tags.
    bool Load(const std::string& flvPath);
    // Connects and begins publishing; false when the server refuses.
    bool Start(const std::string& url);
    // From `atMs` of the stream on, nothing is sent for `lengthMs`.
    void SetGap(uint32_t atMs, uint32_t lengthMs);
    void Stop();
    // Stream time of the last tag sent.
    uint32_t SentUpToMs() const { return m_sentUpTo.load(); }

  private:
    struct Tag {
        uint8_t type;
        uint32_t timestamp;
        std::vector<uint8_t> body;
        bool header;  // a sequence header: sent once, at the start
    };
    void Run();

    std::vector<Tag> m_tags;
    uint32_t m_loopMs = 0;
    std::string m_url;  // the library keeps pointers into it
    void* m_rtmp = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_gapAt{0};
    std::atomic<uint32_t> m_gapLength{0};
    std::atomic<uint32_t> m_sentUpTo{0};
};
