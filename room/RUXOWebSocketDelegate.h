/*
 * Declares the callbacks through which the chat socket hands connection changes and received
 * messages to the room. RUXOWebSocket parses a frame and then calls one method here, passing typed
 * records for some messages and raw JSON for others. The methods are pure virtual, so adding an
 * event breaks the build of an implementation until it handles that event. Calls arrive on the
 * main thread, so slow work in a callback holds up the frames behind it.
 */
#pragma once
// Everything the chat socket reports to the room, one callback per kind of
// room event. The room implements every one.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "service/GiftInfo.h"
#include "service/ListRecords.h"
#include "service/RoomRecords.h"
#include "service/UserInfo.h"

namespace room {

class RUXOWebSocket;

// Copying a list copies the pointers, not the records, so a change made through one copy shows in
// the others.
template <class T>
using RecordList = std::vector<std::shared_ptr<T>>;

// The room owner's details of message 10010204.
struct RoomOwnerInfo {
    // Null in a default-constructed value, so test it before use; giftStar starts as an empty
    // list.
    std::shared_ptr<service::AudienceInfo> roomOwnerInfo;
    RecordList<service::GiftInfo> giftStar;
};

// The socket stores its delegate as a raw pointer and the destructor here does not clear it. Call
// setDelegate(nullptr) before an implementation dies while its socket lives on.
class RUXOWebSocketDelegate {
  public:
    virtual ~RUXOWebSocketDelegate() = default;

    virtual void webSocketDidOpen(RUXOWebSocket* socket) = 0;
    virtual void webSocketDidCloseWithCodeReasonWasClean(RUXOWebSocket* socket, int code,
                                                         const std::string& reason,
                                                         bool wasClean) = 0;
    virtual void webSocketDidFailWithError(RUXOWebSocket* socket, const std::string& error) = 0;
    virtual void onReceiveRoomWSUrlMsg(const nlohmann::json& msg) = 0;
    virtual void onReceiveLoginRoomMsg(const nlohmann::json& msg) = 0;
    virtual void onReceiveRoomOwnerInfoMsg(const RoomOwnerInfo& info) = 0;
    virtual void onReceiveGiftListMsg(const RecordList<service::GiftInfo>& gifts) = 0;
    virtual void onReceiveSeatListMsg(const RecordList<service::SeatInfo>& seats) = 0;
    virtual void onReceiveRtmpUrlMsg(const std::optional<std::string>& mediaAddress) = 0;
    virtual void onReceiveLiveEndMsg() = 0;
    virtual void onReceiveStartTimeMsg(double startTime) = 0;
    // Both users have the same type, so swapping them compiles silently: the affected user comes
    // first, the acting one second.
    virtual void onReceiveSilenceSomeoneMsgBy(const std::shared_ptr<service::UserInfo>& affected,
                                              const std::shared_ptr<service::UserInfo>& acting) = 0;
    virtual void onReceiveKickSomeoneMsgBy(const std::shared_ptr<service::UserInfo>& affected,
                                           const std::shared_ptr<service::UserInfo>& acting) = 0;
    // Does not run for every chat line: when a batch holds more lines to everybody than the chat
    // page keeps, the older ones are left out and counted in skippedChatLines().
    virtual void onReceiveChatMsgFromRankToWithChatType(
        const std::optional<std::string>& text, const std::shared_ptr<service::UserInfo>& from,
        int rank, const std::shared_ptr<service::UserInfo>& to, int chatType) = 0;
    virtual void onReceiveFlyMsg(const std::string& text) = 0;
    // Unlike the text of onReceiveFlyMsg, this one can be absent, which differs from an empty
    // string; check it before dereferencing.
    virtual void onReceiveSystemMsg(const std::optional<std::string>& text) = 0;
    virtual void onReceiveRoomNoticeMsg(const std::optional<std::string>& text) = 0;
    virtual void onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int roomId, int giftId, const std::optional<std::string>& unit, int count,
        const std::shared_ptr<service::UserInfo>& from,
        const std::shared_ptr<service::UserInfo>& to, int sendPrice, int receivePrice) = 0;
    virtual void onReceiveAwardsMsg(const std::shared_ptr<service::AwardInfo>& award) = 0;
    virtual void onReceiveImportantMsg(const nlohmann::json& list) = 0;
    virtual void onReceiveXiaoLaBaMsg(const RecordList<service::XiaoLaBaInfo>& list) = 0;
    virtual void onReceiveSeatChangeMsg(const RecordList<service::SeatInfo>& seats) = 0;
    virtual void onReceiveParkInfoMsg(const RecordList<service::ParkInfo>& parks) = 0;
    virtual void onReceiveParkChangeMsg(const std::shared_ptr<service::ParkInfo>& park) = 0;
    virtual void onReceiveAudienceMsg(const nlohmann::json& msg) = 0;
    // The list need not begin at the first audience member; startIndex has its counterpart in the
    // argument of getAudienceList.
    virtual void onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
        const RecordList<service::AudienceInfo>& list, int audienceCount, int guestCount,
        int startIndex) = 0;
    virtual void onReceiveAdminListMsg(const RecordList<service::AudienceInfo>& list) = 0;
    virtual void onReceiveReflashTodayRankListMsg(const RecordList<service::RankedFans>& list) = 0;
    // Carries no token, so an implementation has to obtain the current one elsewhere before
    // calling loginRoomUserIdToken again.
    virtual void onReceiveTokenChangedMsg() = 0;
    virtual void onReceiveNotAllowedEnterMsg(const std::optional<std::string>& desc) = 0;
    virtual void onReceiveVODMsg(const RecordList<service::VODList>& songs) = 0;
    virtual void onReceiveVODMsgSend() = 0;
    // Both values are raw JSON. Look keys up with find or contains, because operator[] on a const
    // object with a missing key is undefined behaviour.
    virtual void onReceiveAcceptVODMsgFromPersonForSong(const nlohmann::json& person,
                                                        const nlohmann::json& song) = 0;
    virtual void onReceiveVODFailedMsg(const std::optional<std::string>& desc) = 0;
    virtual void onReceiveMaoXianListMsg(const RecordList<service::MaoXianInfo>& list) = 0;
    virtual void onReceiveMaoXianMsg() = 0;
    virtual void onReceiveAcceptMaoXianMsgForSong(const nlohmann::json& person,
                                                  const nlohmann::json& item) = 0;
    virtual void onReceiveMaoXianFailedMsg(const std::string& text) = 0;
    virtual void onReceiveErrorMsg(const std::string& desc) = 0;
    virtual void onReceiveNotEnoughMoneyMsg() = 0;
    // Keep the balance in 64 bits: 3000000000 narrowed to a 32-bit int becomes -1294967296.
    virtual void onReceiveReflashMoneyMsg(int64_t balance) = 0;
    virtual void onReceiveConnectionCloseMsg(int errCode) = 0;
    virtual void onReceiveLoginNoticeMsg(const nlohmann::json& value) = 0;
    virtual void onReceiveExclusiveGiftMsg(int kind) = 0;
};

}  // namespace room
