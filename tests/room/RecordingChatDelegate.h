/*
 * Turns the chat socket's callbacks into short lines, each a fixed word followed by arguments, and
 * passes them to Add, which appends them to calls in order of arrival. People are written through
 * U, optional texts through T and seats through Seats; lists become one line in their own order,
 * and JSON arguments are dumped as text. Add also keeps mainThreadOnly up to date, so a test can
 * check the thread after comparing the lines.
 */
#pragma once
// A chat-socket delegate that writes every callback as one line of text, so
// tests compare what arrived with a table.

#include <string>
#include <vector>

#include "room/RUXOWebSocket.h"

namespace roomtest {

using room::RecordList;
using service::UserInfo;

// A null user reads none and a missing nickname a dash: user 7 called Ann gives 7/Ann, without a
// nickname 7/-.
inline std::string U(const std::shared_ptr<UserInfo>& u) {
    return u ? std::to_string(u->userId) + "/" + u->nickname.value_or("-") : "none";
}
// The quote marks keep an empty text, written as two quotes, apart from an absent one, written as
// none.
inline std::string T(const std::optional<std::string>& t) {
    return t ? "\"" + *t + "\"" : "none";
}

struct RecordingChatDelegate : room::RUXOWebSocketDelegate {
    std::vector<std::string> calls;
    // Starts true and can only fall: one callback on another thread keeps it false, so a test need
    // look at it just once, at the end.
    bool mainThreadOnly = true;
    void Add(std::string s);

    void webSocketDidOpen(room::RUXOWebSocket*) override { Add("open"); }
    // Code 1000 with reason bye and a clean close gives "close 1000 bye clean". An empty reason
    // leaves two spaces in a row, which an expected line has to repeat.
    void webSocketDidCloseWithCodeReasonWasClean(room::RUXOWebSocket*, int code,
                                                 const std::string& reason, bool clean) override {
        Add("close " + std::to_string(code) + " " + reason + (clean ? " clean" : " unclean"));
    }
    // The error text is left out, so a table entry does not depend on its wording.
    void webSocketDidFailWithError(room::RUXOWebSocket*, const std::string&) override {
        Add("fail");
    }
    // For JSON arguments dump writes no extra spaces and sorts object keys, so an expected line
    // lists its keys alphabetically, whatever their order in the message.
    void onReceiveRoomWSUrlMsg(const nlohmann::json& m) override { Add("roomWSUrl " + m.dump()); }
    void onReceiveLoginRoomMsg(const nlohmann::json& m) override { Add("loginRoom " + m.dump()); }
    // The owner and each star gift are dereferenced unchecked, so both must be set. Without stars
    // the line ends at the word stars.
    void onReceiveRoomOwnerInfoMsg(const room::RoomOwnerInfo& info) override {
        std::string s = "roomOwner " + std::to_string(info.roomOwnerInfo->userId) + " stars";
        for (const auto& g : info.giftStar) s += " " + std::to_string(g->giftId);
        Add(s);
    }
    // Each gift is its id and icon, a dash standing for no icon: "giftList 12:a.png 13:-". An
    // empty list leaves the bare word.
    void onReceiveGiftListMsg(const RecordList<service::GiftInfo>& gifts) override {
        std::string s = "giftList";
        for (const auto& g : gifts)
            s += " " + std::to_string(g->giftId) + ":" + g->iphoneIcon.value_or("-");
        Add(s);
    }
    void onReceiveSeatListMsg(const RecordList<service::SeatInfo>& seats) override {
        Add("seatList " + Seats(seats));
    }
    void onReceiveRtmpUrlMsg(const std::optional<std::string>& a) override {
        Add("rtmpUrl " + T(a));
    }
    void onReceiveLiveEndMsg() override { Add("liveEnd"); }
    // The cast drops the fraction, so 1500.9 is written as 1500 and the line has no decimals to
    // match.
    void onReceiveStartTimeMsg(double t) override {
        Add("startTime " + std::to_string(static_cast<long long>(t)));
    }
    void onReceiveSilenceSomeoneMsgBy(const std::shared_ptr<UserInfo>& a,
                                      const std::shared_ptr<UserInfo>& b) override {
        Add("silence " + U(a) + " by " + U(b));
    }
    void onReceiveKickSomeoneMsgBy(const std::shared_ptr<UserInfo>& a,
                                   const std::shared_ptr<UserInfo>& b) override {
        Add("kick " + U(a) + " by " + U(b));
    }
    // Arguments keep their order: "hi" from 7/Ann with rank 0 to 9/Bo as type 1 gives chat "hi"
    // from 7/Ann rank 0 to 9/Bo type 1.
    void onReceiveChatMsgFromRankToWithChatType(const std::optional<std::string>& text,
                                                const std::shared_ptr<UserInfo>& from, int rank,
                                                const std::shared_ptr<UserInfo>& to,
                                                int chatType) override {
        Add("chat " + T(text) + " from " + U(from) + " rank " + std::to_string(rank) + " to " +
            U(to) + " type " + std::to_string(chatType));
    }
    void onReceiveFlyMsg(const std::string& t) override { Add("fly " + t); }
    void onReceiveSystemMsg(const std::optional<std::string>& t) override { Add("system " + T(t)); }
    void onReceiveRoomNoticeMsg(const std::optional<std::string>& t) override {
        Add("notice " + T(t));
    }
    // The prices close the line, send before receive: 40 of gift 12 in room 88 at 5 and 2 end in
    // "x40 7/Ann -> 88/Lan 5/2".
    void onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int roomId, int giftId, const std::optional<std::string>& unit, int count,
        const std::shared_ptr<UserInfo>& from, const std::shared_ptr<UserInfo>& to, int sendPrice,
        int receivePrice) override {
        Add("gift room " + std::to_string(roomId) + " gift " + std::to_string(giftId) + " unit " +
            T(unit) + " x" + std::to_string(count) + " " + U(from) + " -> " + U(to) + " " +
            std::to_string(sendPrice) + "/" + std::to_string(receivePrice));
    }
    // The award, its audienceInfo and its giftInfo must all be set. Only the times and the two ids
    // are written, so a wrong coin count or name would not show here.
    void onReceiveAwardsMsg(const std::shared_ptr<service::AwardInfo>& a) override {
        Add("award times " + std::to_string(a->times) + " user " +
            std::to_string(a->audienceInfo->userId) + " gift " +
            std::to_string(a->giftInfo->giftId));
    }
    void onReceiveImportantMsg(const nlohmann::json& list) override {
        Add("important " + list.dump());
    }
    void onReceiveXiaoLaBaMsg(const RecordList<service::XiaoLaBaInfo>& list) override {
        std::string s = "xiaolaba";
        for (const auto& x : list)
            s += " " + x->nickname.value_or("-") + ":" + x->content.value_or("-");
        Add(s);
    }
    void onReceiveSeatChangeMsg(const RecordList<service::SeatInfo>& seats) override {
        Add("seatChange " + Seats(seats));
    }
    void onReceiveParkInfoMsg(const RecordList<service::ParkInfo>& parks) override {
        std::string s = "parkInfo";
        for (const auto& p : parks) s += " " + std::to_string(p->position);
        Add(s);
    }
    void onReceiveParkChangeMsg(const std::shared_ptr<service::ParkInfo>& p) override {
        Add("parkChange " + std::to_string(p->position) + " " + p->nickname.value_or("-"));
    }
    void onReceiveAudienceMsg(const nlohmann::json& m) override { Add("audience " + m.dump()); }
    // Only the ids of the people are kept, then the three numbers: "audienceList 7 9 count 2
    // guests 5 start 0".
    void onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
        const RecordList<service::AudienceInfo>& list, int count, int guests, int start) override {
        std::string s = "audienceList";
        for (const auto& a : list) s += " " + std::to_string(a->userId);
        Add(s + " count " + std::to_string(count) + " guests " + std::to_string(guests) +
            " start " + std::to_string(start));
    }
    void onReceiveAdminListMsg(const RecordList<service::AudienceInfo>& list) override {
        std::string s = "adminList";
        for (const auto& a : list) s += " " + std::to_string(a->userId);
        Add(s);
    }
    // Each fan is id, nickname, contribution and richLevel joined by colons, the contribution cut
    // to a whole number: "rank 7:Ann:1500:3".
    void onReceiveReflashTodayRankListMsg(const RecordList<service::RankedFans>& list) override {
        std::string s = "rank";
        for (const auto& f : list) {
            s += " " + std::to_string(f->userId) + ":" + f->nickname.value_or("-") + ":" +
                 std::to_string(static_cast<long long>(f->contribution)) + ":" +
                 std::to_string(f->richLevel);
        }
        Add(s);
    }
    void onReceiveTokenChangedMsg() override { Add("tokenChanged"); }
    void onReceiveNotAllowedEnterMsg(const std::optional<std::string>& d) override {
        Add("notAllowed " + T(d));
    }
    void onReceiveVODMsg(const RecordList<service::VODList>& songs) override {
        std::string s = "vod";
        for (const auto& v : songs) s += " " + std::to_string(v->songId);
        Add(s);
    }
    void onReceiveVODMsgSend() override { Add("vodSend"); }
    // The two JSON values follow in parameter order, so swapped arguments change the line.
    void onReceiveAcceptVODMsgFromPersonForSong(const nlohmann::json& c,
                                                const nlohmann::json& b) override {
        Add("acceptVod " + c.dump() + " " + b.dump());
    }
    void onReceiveVODFailedMsg(const std::optional<std::string>& d) override {
        Add("vodFailed " + T(d));
    }
    void onReceiveMaoXianListMsg(const RecordList<service::MaoXianInfo>& list) override {
        std::string s = "maoXianList";
        for (const auto& m : list)
            s += " " + std::to_string(m->maoXianId) + ":" + m->maoXianName.value_or("-");
        Add(s);
    }
    void onReceiveMaoXianMsg() override { Add("maoXian"); }
    void onReceiveAcceptMaoXianMsgForSong(const nlohmann::json& c,
                                          const nlohmann::json& b) override {
        Add("acceptMaoXian " + c.dump() + " " + b.dump());
    }
    void onReceiveMaoXianFailedMsg(const std::string& t) override { Add("maoXianFailed " + t); }
    void onReceiveErrorMsg(const std::string& d) override { Add("error " + d); }
    void onReceiveNotEnoughMoneyMsg() override { Add("notEnoughMoney"); }
    void onReceiveReflashMoneyMsg(int64_t b) override { Add("money " + std::to_string(b)); }
    void onReceiveConnectionCloseMsg(int c) override {
        Add("connectionClose " + std::to_string(c));
    }
    void onReceiveLoginNoticeMsg(const nlohmann::json& a) override {
        Add("loginNotice " + a.dump());
    }
    void onReceiveExclusiveGiftMsg(int kind) override { Add("exclusive " + std::to_string(kind)); }

  private:
    // Shared by the seat list and seat change lines. A seat is index, count and user: "0:2:7/Ann
    // 1:0:none". Spaces go only between seats, so an empty list gives an empty string and the
    // caller's line ends in the space after its word.
    static std::string Seats(const RecordList<service::SeatInfo>& seats) {
        std::string s;
        for (const auto& seat : seats) {
            if (!s.empty()) s += " ";
            s += std::to_string(seat->seatIndex) + ":" + std::to_string(seat->count) + ":" +
                 U(seat->seatUserInfo);
        }
        return s;
    }
};

}  // namespace roomtest
