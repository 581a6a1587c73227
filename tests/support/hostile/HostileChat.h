#pragma once
// What a hostile chat server sends, over the test WebSocket server: messages
// over any sane size, floods of frames a microsecond apart, texts that are not
// JSON or not the protocol's, frames that lie about their length, and
// connections cut in the middle of a frame.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {
class WsTestServer;
}

namespace testsupport {

class HostileChat {
  public:
    explicit HostileChat(support::WsTestServer& server) : server_(server) {}

    // One server frame as it goes on the wire (servers do not mask): opcode
    // 1 text, 2 binary, 9 ping; `claimedLength` is what the header says, the
    // payload what follows.
    static std::string Frame(uint8_t opcode, const std::string& payload, bool fin,
                             uint64_t claimedLength);
    static std::string Frame(uint8_t opcode, const std::string& payload) {
        return Frame(opcode, payload, true, payload.size());
    }

    // A chat line to everybody whose content is `bytes` long.
    static std::string ChatLine(const std::string& content, int fromUser = 7);

    // Texts that are not JSON objects, or not JSON at all: cut, deeply
    // nested, arrays, numbers, empty.
    static std::vector<std::string> MalformedTexts();
    // JSON objects whose tag the protocol does not know.
    static std::vector<std::string> UnknownTags();
    // Messages of the given tags with every field of the wrong kind.
    static std::vector<std::string> WrongTypes(const std::vector<long>& tags);

    // A text message of `bytes`, a chat line padded out.
    void SendOversized(size_t bytes);
    // `count` messages made by `make`, one every `spacingMicros`; the server
    // keeps at most a small backlog of its own so that what grows is the
    // client's, not the test server's.
    void Flood(size_t count, const std::function<std::string(size_t)>& make,
               double spacingMicros = 1);
    // Every text of a list, as sent.
    void SendAll(const std::vector<std::string>& texts);
    // A binary message and a burst of pings.
    void SendBinaryAndPings(size_t pings);
    // Starts a text frame that says it is longer than what comes, then cuts
    // the connection without a close frame.
    void CloseMidFrame();
    // A text message whose bytes are not UTF-8 (the protocol says the
    // client must fail the connection).
    void SendNotUtf8();
    // A frame header that claims an absurd length, then silence.
    void ClaimHugeFrame();

  private:
    support::WsTestServer& server_;
};

}  // namespace testsupport
