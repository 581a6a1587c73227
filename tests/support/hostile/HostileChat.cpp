/*
 * Builds WebSocket frames and chat messages as plain strings and pushes them at whoever is
 * connected to the test server. The static functions only make strings; the others hand them to
 * server_, through Push as message text or through PushRaw as finished frame bytes from Frame.
 * Only a reference to the server is kept, so it must outlive this object.
 */
#include "tests/support/hostile/HostileChat.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/support/ws/WsTestServer.h"

namespace testsupport {

std::string HostileChat::Frame(uint8_t opcode, const std::string& payload, bool fin,
                               uint64_t claimedLength) {
    // The header is built from claimedLength alone and never checked against the payload. A claim
    // below 126 fits the second byte, one below 65536 follows a 126 as two bytes, and a larger one
    // follows a 127 as eight: 1000 becomes 126, 0x03, 0xE8.
    std::string out;
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0f)));
    if (claimedLength < 126) {
        out.push_back(static_cast<char>(claimedLength));
    } else if (claimedLength < 65536) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(claimedLength >> 8));
        out.push_back(static_cast<char>(claimedLength));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>(claimedLength >> shift));
    }
    return out + payload;
}

std::string HostileChat::ChatLine(const std::string& content, int fromUser) {
    // The content goes in unescaped, so a quote or backslash in it changes the JSON around it.
    return R"({"MsgTag":10010209,"chatType":0,"contentType":1,"dUserId":-1,"dNickname":"all",)"
           R"("sUserId":)" +
           std::to_string(fromUser) + R"(,"sNickname":"u)" + std::to_string(fromUser) +
           R"(","content":")" + content + R"("})";
}

std::vector<std::string> HostileChat::MalformedTexts() {
    // The text with a NUL inside gives its length, 32, because a plain C string would end after
    // the first 19 characters.
    return {
        "",
        "{",
        R"({"MsgTag":10010209,"content":"cut)",
        "[1,2,3]",
        "42",
        "null",
        "\"text\"",
        "not json at all",
        std::string(200000, '[') ,
        std::string(100000, '{') + std::string(100000, '}'),
        std::string("{\"MsgTag\":10010209,\0\"content\":1}", 32),
        R"({"MsgTag":10010209,"MsgTag":10010210})",
        R"({"MsgTag":1e400})",
    };
}

std::vector<std::string> HostileChat::UnknownTags() {
    return {
        R"({"MsgTag":99999999})",
        R"({"MsgTag":-1,"desc":5})",
        R"({"MsgTag":"10010209"})",
        R"({"MsgTag":null})",
        R"({"MsgTag":{}})",
        R"({"MsgTag":1.5e18})",
        R"({"MsgTag":-9.3e18})",
        R"({"noTag":true})",
    };
}

std::vector<std::string> HostileChat::WrongTypes(const std::vector<long>& tags) {
    // Every field a handler might read, of the wrong kind.
    const char* wrong =
        R"("content":{"a":1},"sUserId":"x","dUserId":[1],"sNickname":7,"dNickname":null,)"
        R"("chatType":"2","contentType":[],"giftId":"g","giftCount":1e300,"roomId":{},)"
        R"("userList":"x","adminList":5,"seatList":{"a":1},"songList":"s","giftList":1,)"
        R"("giftVersion":"9","giftListResourceURL":[],"mediaAddress":3,"noticeContent":[],)"
        R"("startTime":"soon","errCode":"x","self":"me","roomOwner":[],"desc":{"x":1},)"
        R"("a":{"b":[]},"b":null,"c":1e308,"list":"x","parkInfo":7,"userInfo":"u",)"
        R"("userCount":-1e300,"guestCount":"many","startIndex":{},"permit":"1","ws":5)";
    std::vector<std::string> out;
    // Only the tag keeps its proper type, so the message can still be told apart by it.
    for (long tag : tags) out.push_back("{\"MsgTag\":" + std::to_string(tag) + "," + wrong + "}");
    return out;
}

void HostileChat::SendOversized(size_t bytes) {
    // An empty line measures the envelope, and the content fills the rest. A size below the
    // envelope's gives an empty content, not a shorter message.
    std::string line = ChatLine("");
    server_.Push(ChatLine(std::string(bytes > line.size() ? bytes - line.size() : 0, 'x')));
}

void HostileChat::Flood(size_t count, const std::function<std::string(size_t)>& make,
                        double spacingMicros) {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(spacingMicros));
    for (size_t i = 0; i < count; ++i) {
        while (server_.Backlog() > 64) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Spins, since a sleep is too coarse for gaps of a microsecond. The due times are fixed
        // steps from the start, so after a wait for the backlog the late messages go out without a
        // gap.
        while (Clock::now() < next) {
        }
        next += step;
        server_.Push(make(i));
    }
}

void HostileChat::SendAll(const std::vector<std::string>& texts) {
    for (const auto& text : texts) server_.Push(text);
}

void HostileChat::SendBinaryAndPings(size_t pings) {
    server_.PushRaw(Frame(2, std::string(1000, '\x01')));
    std::string burst;
    for (size_t i = 0; i < pings; ++i) burst += Frame(9, "p");
    server_.PushRaw(burst);
}

void HostileChat::CloseMidFrame() {
    // Only 23 of the 1000 claimed bytes follow.
    server_.PushRaw(Frame(1, R"({"MsgTag":10010209,"con)", true, 1000));
    server_.DropAll();
}

void HostileChat::SendNotUtf8() {
    server_.Push("{\"MsgTag\":10010209,\"content\":\"\xff\xfe\xc3\x28\"}");
}

void HostileChat::ClaimHugeFrame() {
    // 2^62 takes the eight-byte form and leaves its top bit clear, as the protocol demands, so
    // only the size is absurd.
    server_.PushRaw(Frame(1, "{", true, uint64_t(1) << 62));
}

}  // namespace testsupport
