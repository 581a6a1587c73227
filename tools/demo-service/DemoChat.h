#pragma once
// The demo service's chat endpoint: a WebSocket server that logs a guest or
// user into a room, tells it where the stream is and what gifts there are,
// and then keeps the room lively with chat lines, gifts of every animation
// kind and notices, as the service's chat server would.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ws/WsTestServer.h"

namespace demo {

class DemoChat {
  public:
    // `rtmpUrl` is the media address sent after login; gift pictures and
    // packages are under `baseUrl` + "/gift/".
    DemoChat(support::WsTestServer& server, std::string rtmpUrl, std::string baseUrl);
    ~DemoChat();
    DemoChat(const DemoChat&) = delete;
    DemoChat& operator=(const DemoChat&) = delete;

    // Starts pushing one event every `interval` seconds to the rooms.
    void StartShow(double interval);
    void Stop();

    // The n-th event of the show for a room, as a chat frame.
    static std::string ShowFrame(int n, int roomId);
    // The gift list frame (gift ids 12 to 16, one per animation kind).
    static std::string GiftListFrame(const std::string& baseUrl);

  private:
    support::WsTestServer& server_;
    std::atomic<int> roomId_{0};
    std::atomic<int> user_{0};              // the user of the last room login
    std::vector<nlohmann::json> xiaoLaBa_;  // loudspeaker messages sent, oldest first
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread show_;
};

}  // namespace demo
