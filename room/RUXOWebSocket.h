#pragma once
// The live room's connection to the chat server: sends the protocol's
// frames, turns every received frame into records and one delegate call,
// and keeps the room's gift list cached between visits. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ThrottledLog.h"
#include "platform/net/WebSocket.h"
#include "room/ChatMessage.h"
#include "room/RUXOWebSocketDelegate.h"

namespace room {

namespace msg_tags {
inline constexpr int kRoomWSUrl = 10010401;
inline constexpr int kLoginRoom = 10010201;
inline constexpr int kChat = 10010209;
inline constexpr int kFly = 10010214;
inline constexpr int kXiaoLaBa = 10010225;
inline constexpr int kGift = 10010208;
inline constexpr int kHeartBeat = 10010299;
inline constexpr int kAudienceList = 10010206;
inline constexpr int kAdminList = 10010205;
inline constexpr int kKick = 10010223;
inline constexpr int kSilence = 10010224;
inline constexpr int kVOD = 10010216;
inline constexpr int kVODSend = 10010219;
inline constexpr int kGetMaoXian = 10010243;
inline constexpr int kMaoXian = 10010244;
inline constexpr int kGetRank = 10010233;
inline constexpr int kGiftList = 10010207;
inline constexpr int kSeat = 10010213;
inline constexpr int kPark = 10010227;
inline constexpr int kReflashMoney = 10010238;
inline constexpr int kRtmpUrl = 10010210;
inline constexpr int kTokenChanged = 20020107;
}  // namespace msg_tags

class RUXOWebSocket : private plat::WebSocketDelegate {
  public:
    RUXOWebSocket();
    ~RUXOWebSocket() override;
    RUXOWebSocket(const RUXOWebSocket&) = delete;
    RUXOWebSocket& operator=(const RUXOWebSocket&) = delete;

    void setDelegate(RUXOWebSocketDelegate* delegate) { delegate_ = delegate; }
    RUXOWebSocketDelegate* delegate() const { return delegate_; }

    // Closes any current connection, then opens one to `url`.
    void openWS(const std::string& url);
    void closeWS();
    // Sends one text frame when the network is reachable and the connection
    // open; answers whether it was handed to the connection (a dropped frame
    // is otherwise silent).
    bool sendMsg(const std::string& text);
    bool isWebSocketAvailable() const;
    bool isNetworkAvailable(bool unused = false) const;
    // The connection's address, or nothing when there is no connection.
    std::optional<std::string> url() const;

    // Senders; each answers what sendMsg answered.
    bool getRoomWSUrl(int roomId);
    bool loginRoomUserIdToken(int roomId, int64_t userId, const std::optional<std::string>& token);
    bool sendChatMsgContentToPersonIsPrivate(int contentType, const std::string& content,
                                             int64_t toUserId, int chatType);
    bool sendFlyMsgToPerson(const std::string& content, int64_t toUserId);
    bool sendXiaoLaBaMsgWithMsg(int64_t id, const std::string& content);
    bool sendGiftToUserWithGiftCount(int giftId, int64_t toUserId, int count);
    bool sendHearBeat();
    bool getAudienceList(int startIndex);
    bool getAdminList();
    bool kickSomeone(int64_t userId);
    bool silenceSomeone(int64_t userId);
    bool sendVOD();
    bool VODsendPre(int songId);
    bool sendGetMaoXianMsg();
    bool sendMaoXianMsg(int maoXianId);
    bool sendGetRankMsg();
    bool sendGetGiftMsg();
    bool sendGetSeatMsgWithSpotCount(int seatIndex, int count);
    bool sendGetParkMsgWithParkCarIdAndSpotCount(int position, int carId, int price);
    bool sendReflashMoneyMsg();

    // The receive step: parses one frame and dispatches it (public so the
    // dispatch can be driven without a server).
    void didReceiveMessage(const std::string& text);
    // Frames that arrived together, dispatched in order; when more chat lines
    // to everybody wait than the chat page keeps, only the newest of them are
    // dispatched (the page would drop the others at once). Every other
    // message is dispatched. `more`, when given, is asked before each
    // dispatch and may stop the batch; answers how many frames from the
    // front are done with. A batch that follows one stopped that way starts
    // with the frames it left.
    size_t didReceiveMessages(const std::vector<std::string>& texts,
                              const std::function<bool()>& more = {});
    // Chat lines left out that way so far.
    uint64_t skippedChatLines() const { return skippedChatLines_; }

  private:
    void webSocketDidOpen(plat::WebSocket& socket) override;
    void webSocketDidReceiveMessage(plat::WebSocket& socket, const std::string& text) override;
    std::optional<size_t> webSocketDidReceiveMessages(plat::WebSocket& socket,
                                                      const std::vector<std::string>& texts,
                                                      const std::function<bool()>& more) override;
    void webSocketDidFailWithError(plat::WebSocket& socket, const std::string& error) override;
    void webSocketDidClose(plat::WebSocket& socket, int code, const std::string& reason,
                           bool wasClean) override;

    // The frame's JSON object, or a discarded value (counted in the log) when
    // it is not JSON, nests too deep or is no object.
    Json parseFrame(const std::string& text);
    void dispatch(int64_t tag, const Json& msg);
    void onReceiveGiftListMsg(const Json& msg);
    void onReceiveErrorMsg(const Json& msg);

    std::shared_ptr<plat::WebSocket> socket_;
    RUXOWebSocketDelegate* delegate_ = nullptr;
    uint64_t skippedChatLines_ = 0;
    plat::ThrottledLog droppedFrames_{plat::LogLevel::Warning, "chat", "dropped chat frames"};
    // The frames a stopped batch left, parsed: the next batch starts with them.
    std::vector<Json> leftover_;
    // Lets a batch notice that a delegate call destroyed this client.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace room
