/*
 * Carries the room's chat protocol over one web socket: calls from the room become JSON frames,
 * and frames from the server become typed calls on a single delegate. Outgoing methods build their
 * text and pass it through sendMsg, which refuses it unless the network is reachable and the
 * socket is open, so openWS has to have succeeded first. Incoming text is parsed by parseFrame and
 * routed by its "MsgTag" in dispatch, which fills records before calling the delegate. Batches
 * take the same path, but may drop surplus public chat lines and keep parsed frames in leftover_
 * for the next batch. The gift list also lives in the user defaults, keyed by a version that both
 * the request and the answer use.
 */
#include "room/RUXOWebSocket.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/foundation/Config.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "room/ChatWebViewManager.h"
#include "room/views/NewestEntries.h"
#include "room/views/XiaoLaBaView.h"
#include "service/JSONMapping.h"

namespace room {

using service::setJSONObjectValue;

namespace {

constexpr const char* kTag = "chat";
// These two entries belong together: the version tells which list the array holds. sendGetGiftMsg
// sends the version, and an answer with the same version is served from the array.
constexpr const char* kGiftVersionKey = "giftVersion";
constexpr const char* kGiftArrayKey = "giftArray";
// Frames longer than this are dropped by the connection; JSON nesting is
// bounded by the reader (plat::kMaxJsonDepth) before any tree is built.
constexpr size_t kMaxFrameBytes = 1 << 20;

// The result is never null. Anything but an object gives a record with its default values, so
// callers and the delegate can dereference it without a check.
template <class T>
std::shared_ptr<T> RecordFrom(const Json& dic) {
    auto record = std::make_shared<T>();
    if (dic.is_object()) setJSONObjectValue(dic, *record);
    return record;
}

template <class T>
RecordList<T> ListFrom(const Json& list) {
    RecordList<T> out;
    if (!list.is_array()) return out;
    // An entry that is not an object still adds a default record, so the result has as many
    // records as the list and positions match.
    for (const auto& entry : list) out.push_back(RecordFrom<T>(entry));
    return out;
}

// A gift's count or price past the 32-bit range is held at the range's end,
// never wrapped into some other number.
int ChatInt32(const Json& msg, const char* key) {
    // The clamp works on the 64-bit value, before the cast. A count of 3000000000 becomes
    // 2147483647; the cast alone would turn it into -1294967296.
    return static_cast<int>(std::clamp<int64_t>(ChatInt(msg, key), INT32_MIN, INT32_MAX));
}

// The balance a frame names in "leftMoney" (a number, or text of one, cut to
// whole coins); nothing when it is missing or of another kind, negative, or
// past 64 bits: such a frame changes no balance.
std::optional<int64_t> ChatBalance(const Json& msg) {
    const Json& v = ChatValue(msg, "leftMoney");
    double d;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        char* end = nullptr;
        // strtod reads as much of the start as forms a number, so "12.9 coins" gives 12.9 and
        // later 12. If end has not moved, there was no number at all.
        d = std::strtod(s.c_str(), &end);
        if (end == s.c_str()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Written as !(d >= 0) so that NaN, which strtod can produce from text, is refused along with
    // negatives. The upper bound is 2^63, the first double that int64_t can't hold; casting it
    // would be undefined.
    if (!(d >= 0) || d >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(d);
}

// The newest `max` object entries of a loudspeaker list, in order, chosen as
// the strip chooses (by "time", else the service's order); entries that are
// not objects make no record, and only the kept ones are read.
RecordList<service::XiaoLaBaInfo> NewestMessages(const Json& list, size_t max) {
    RecordList<service::XiaoLaBaInfo> out;
    if (!list.is_array()) return out;
    // entries and times grow in step, so an index that NewestEntries picks from the times also
    // names the right entry. The pointers refer into list and are used only while it is alive.
    std::vector<const Json*> entries;
    std::vector<double> times;
    for (const auto& entry : list)
        if (entry.is_object()) {
            entries.push_back(&entry);
            times.push_back(ChatDouble(entry, "time"));
        }
    for (size_t i : NewestEntries(times, max))
        out.push_back(RecordFrom<service::XiaoLaBaInfo>(*entries[i]));
    return out;
}

// A frame names two people side by side, so the caller picks the pair of keys: dispatch uses
// "sUserId" and "sNickname" for the one who acts or sends, "dUserId" and "dNickname" for the one
// it concerns.
std::shared_ptr<service::UserInfo> User(const Json& msg, const char* idKey, const char* nameKey) {
    auto user = std::make_shared<service::UserInfo>();
    user->userId = static_cast<int32_t>(ChatInt(msg, idKey));
    user->nickname = ChatText(msg, nameKey);
    return user;
}

RecordList<service::SeatInfo> Seats(const Json& msg) {
    RecordList<service::SeatInfo> seats;
    const Json& list = ChatValue(msg, "seatList");
    if (!list.is_array()) return seats;
    // Counts every entry, including those that are not objects, so a seat that doesn't state its
    // index gets its place in the list: the third one gets 2.
    int32_t index = 0;
    for (const auto& entry : list) {
        auto seat = std::make_shared<service::SeatInfo>();
        seat->seatIndex = index++;  // before the entry's own keys, which may override it
        if (entry.is_object()) setJSONObjectValue(entry, *seat);
        // Set after the mapping, so it replaces whatever the mapping put there and is never null,
        // even for a seat nobody holds.
        seat->seatUserInfo = RecordFrom<service::UserInfo>(ChatValue(entry, "userInfo"));
        seats.push_back(seat);
    }
    return seats;
}

// A chat line to everybody always goes to the public chat page.
bool IsChatToEverybody(const Json& msg) {
    // didReceiveMessages also asks this about frames that failed to parse, hence the object test
    // first. The tag is the one dispatch treats as chat; a line of chatType 2, or one to a
    // particular user, doesn't count and so is never skipped.
    return msg.is_object() && ChatInt(msg, "MsgTag") == 10010209 && ChatInt(msg, "chatType") != 2 &&
           ChatInt(msg, "dUserId") == -1;
}

// The result goes between quotation marks that the templates write themselves. Any free text put
// into a frame must pass through here, or a quotation mark in it would end the JSON string early.
std::string Quote(const std::string& text) {
    return JsonEscapeText(text);
}

std::string Int(int64_t v) {
    return std::to_string(v);
}

}  // namespace

RUXOWebSocket::RUXOWebSocket() = default;

RUXOWebSocket::~RUXOWebSocket() {
    // Detaches this object from the connection, which would otherwise keep a delegate pointer to a
    // destroyed client.
    closeWS();
}

void RUXOWebSocket::openWS(const std::string& url) {
    // One connection at a time: the old one is detached and dropped first. Its parsed but
    // undelivered frames go too, or they would be taken for the head of the new connection's first
    // batch.
    closeWS();
    leftover_.clear();
    plat::WebSocketOptions options;
    options.maxMessageBytes = kMaxFrameBytes;
    socket_ = plat::WebSocket::Create(url, options);
    // Set before open(), so that no event of the new connection can come before there is someone
    // to receive it.
    socket_->setDelegate(this);
    socket_->open();
}

void RUXOWebSocket::closeWS() {
    // Makes a second call, or a call before any openWS, harmless. Because the delegate is detached
    // below, a close asked for here is not reported through webSocketDidClose; the caller has to
    // do its own follow-up.
    if (!socket_) return;
    socket_->setDelegate(nullptr);  // nothing of the old connection reaches the delegate
    if (socket_->readyState() == plat::WebSocketState::Open) socket_->close();
    // Leaves socket_ null, which is also how a running didReceiveMessages notices that the
    // delegate closed the connection in the middle of a batch.
    socket_.reset();
}

bool RUXOWebSocket::sendMsg(const std::string& text) {
    // isWebSocketAvailable also covers a null socket_, so it must stay ahead of the send. False
    // means the text was not handed over; nothing is queued for a later connection, so the caller
    // has to retry or tell the user.
    if (!isNetworkAvailable() || !isWebSocketAvailable()) return false;
    return socket_->send(text);
}

bool RUXOWebSocket::isWebSocketAvailable() const {
    return socket_ && socket_->readyState() == plat::WebSocketState::Open;
}

// The argument is ignored. Either route is enough: the internet or the local Wi-Fi.
bool RUXOWebSocket::isNetworkAvailable(bool) const {
    return plat::Reachability::isInternetReachable() || plat::Reachability::isLocalWiFiReachable();
}

std::optional<std::string> RUXOWebSocket::url() const {
    if (!socket_) return std::nullopt;
    return socket_->url();
}

// ---------------------------------------------------------------------------
// Senders: fixed templates, "MsgTag" first, no spaces.

bool RUXOWebSocket::getRoomWSUrl(int roomId) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kRoomWSUrl) + ",\"roomId\":" + Int(roomId) + "}");
}

bool RUXOWebSocket::loginRoomUserIdToken(int roomId, int64_t userId,
                                         const std::optional<std::string>& token) {
    // A login needs both the user id and the token; lacking either, the frame leaves out both and
    // the user enters as a guest. With user id 0 and a token, for example, the token is not sent.
    if (userId == 0 || !token) {
        return sendMsg("{\"MsgTag\":" + Int(msg_tags::kLoginRoom) + ",\"roomId\":" + Int(roomId) +
                       ",\"platform\":4,\"softVersion\":10000}");
    }
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kLoginRoom) + ",\"roomId\":" + Int(roomId) +
                   ",\"userId\":" + Int(userId) + ",\"token\":\"" + Quote(*token) +
                   "\",\"platform\":4,\"softVersion\":10000}");
}

bool RUXOWebSocket::sendChatMsgContentToPersonIsPrivate(int contentType, const std::string& content,
                                                        int64_t toUserId, int chatType) {
    // In the frames the server sends, a "dUserId" of -1 marks a line to everybody and "chatType" 2
    // keeps it out of the public count; see IsChatToEverybody.
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kChat) + ",\"dUserId\":" + Int(toUserId) +
                   ",\"chatType\":" + Int(chatType) + ",\"contentType\":" + Int(contentType) +
                   ",\"content\":\"" + Quote(content) + "\"}");
}

bool RUXOWebSocket::sendFlyMsgToPerson(const std::string& content, int64_t toUserId) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kFly) + ",\"dUserId\":" + Int(toUserId) +
                   ",\"content\":\"" + Quote(content) + "\"}");
}

bool RUXOWebSocket::sendXiaoLaBaMsgWithMsg(int64_t id, const std::string& content) {
    // The sender's id becomes the end of the link's path, so id 42 ends in "/user/index/id/42".
    // The host comes from the configuration, which is why the whole link is escaped below like
    // typed text.
    std::string href = "http://" + plat::Config::Get(plat::config_keys::kSecondWebHost) +
                       "/user/index/id/" + Int(id);
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kXiaoLaBa) + ",\"href\":\"" + Quote(href) +
                   "\",\"content\":\"" + Quote(content) + "\"}");
}

bool RUXOWebSocket::sendGiftToUserWithGiftCount(int giftId, int64_t toUserId, int count) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kGift) + ",\"dUserId\":" + Int(toUserId) +
                   ",\"giftId\":" + Int(giftId) + ",\"giftCount\":" + Int(count) + "}");
}

bool RUXOWebSocket::sendHearBeat() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kHeartBeat) + "}");
}

bool RUXOWebSocket::getAudienceList(int startIndex) {
    // Asks for a window that starts at startIndex: 20 gives an "endIndex" of 30. The sum is made
    // in 64 bits, so a start close to the largest int doesn't overflow.
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kAudienceList) +
                   ",\"startIndex\":" + Int(startIndex) +
                   ",\"endIndex\":" + Int(static_cast<int64_t>(startIndex) + 10) + "}");
}

bool RUXOWebSocket::getAdminList() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kAdminList) + "}");
}

bool RUXOWebSocket::kickSomeone(int64_t userId) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kKick) + ",\"userId\":" + Int(userId) + "}");
}

bool RUXOWebSocket::silenceSomeone(int64_t userId) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kSilence) + ",\"userId\":" + Int(userId) + "}");
}

bool RUXOWebSocket::sendVOD() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kVOD) + "}");
}

bool RUXOWebSocket::VODsendPre(int songId) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kVODSend) + ",\"a\":" + Int(songId) + "}");
}

bool RUXOWebSocket::sendGetMaoXianMsg() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kGetMaoXian) + "}");
}

bool RUXOWebSocket::sendMaoXianMsg(int maoXianId) {
    // "a" is also the key under which the list of tag 10010243 names each item's id, so the id
    // sent here is the maoXianId read there.
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kMaoXian) + ",\"a\":" + Int(maoXianId) + "}");
}

bool RUXOWebSocket::sendGetRankMsg() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kGetRank) + "}");
}

bool RUXOWebSocket::sendGetGiftMsg() {
    // Tells the server which list is already stored. The answer is judged in onReceiveGiftListMsg,
    // where an equal version means that the stored list is used.
    int64_t version = plat::UserDefaults::Standard().integerForKey(kGiftVersionKey);
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kGiftList) + ",\"giftVersion\":" + Int(version) +
                   "}");
}

bool RUXOWebSocket::sendGetSeatMsgWithSpotCount(int seatIndex, int count) {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kSeat) + ",\"seatIndex\":" + Int(seatIndex) +
                   ",\"count\":" + Int(count) + "}");
}

// carId and price are both plain ints, so the compiler won't notice if a caller swaps them.
bool RUXOWebSocket::sendGetParkMsgWithParkCarIdAndSpotCount(int position, int carId, int price) {
    // The template fixes the tag and puts the price before the car id.
    return sendMsg("{\"MsgTag\":10010227,\"position\":" + Int(position) +
                   ",\"price\":" + Int(price) + ",\"ucId\":" + Int(carId) + "}");
}

bool RUXOWebSocket::sendReflashMoneyMsg() {
    return sendMsg("{\"MsgTag\":" + Int(msg_tags::kReflashMoney) + "}");
}

// ---------------------------------------------------------------------------
// Connection events.

void RUXOWebSocket::webSocketDidOpen(plat::WebSocket&) {
    plat::Log(plat::LogLevel::Info, kTag, "Websocket Connected");
    // The delegate may close or even destroy this client during the call. That is why this handler
    // and the ones below make the call their last step and touch no member after it.
    if (delegate_) delegate_->webSocketDidOpen(this);
}

void RUXOWebSocket::webSocketDidReceiveMessage(plat::WebSocket&, const std::string& text) {
    didReceiveMessage(text);
}

std::optional<size_t> RUXOWebSocket::webSocketDidReceiveMessages(
    plat::WebSocket&, const std::vector<std::string>& texts, const std::function<bool()>& more) {
    // The returned count tells the connection how many texts are finished with. It has to offer
    // the remaining ones again at the head of its next batch, because leftover_ is matched to them
    // by position.
    return didReceiveMessages(texts, more);
}

void RUXOWebSocket::webSocketDidFailWithError(plat::WebSocket&, const std::string& error) {
    plat::Logf(plat::LogLevel::Warning, kTag, ":( Websocket Failed With Error %s", error.c_str());
    if (delegate_) delegate_->webSocketDidFailWithError(this, error);
}

void RUXOWebSocket::webSocketDidClose(plat::WebSocket&, int code, const std::string& reason,
                                      bool wasClean) {
    plat::Log(plat::LogLevel::Info, kTag, "WebSocket closed");
    if (delegate_) delegate_->webSocketDidCloseWithCodeReasonWasClean(this, code, reason, wasClean);
}

// ---------------------------------------------------------------------------
// Receiving.

Json RUXOWebSocket::parseFrame(const std::string& text) {
    plat::JsonReadFailure failure;
    auto msg = plat::ReadJson(text, &failure);
    // Only objects get through, so dispatch can rely on named keys. Every other outcome ends in
    // the discarded value below, which both receiving methods test for.
    if (msg && msg->is_object()) return std::move(*msg);
    // Nothing to read: no "desc", so nothing is shown. A server can send
    // these at any rate, so they are counted rather than logged one by one.
    char what[160];
    // The description is a temporary string that lives until this statement ends, so its c_str()
    // is valid for the call. Longer text is cut to fit the buffer.
    std::snprintf(what, sizeof what, "%s (%zu bytes)",
                  msg ? "not a JSON object" : plat::DescribeJsonFailure(failure).c_str(),
                  text.size());
    droppedFrames_.Note(what);
    return Json(Json::value_t::discarded);
}

void RUXOWebSocket::didReceiveMessage(const std::string& text) {
    Json msg = parseFrame(text);
    if (msg.is_discarded()) return;
    dispatch(ChatInt(msg, "MsgTag"), msg);
}

size_t RUXOWebSocket::didReceiveMessages(const std::vector<std::string>& texts,
                                         const std::function<bool()>& more) {
    // What an earlier batch left is parsed already; it leads this one.
    std::vector<Json> msgs;
    // Parsed frames can only be the head of this batch if it has at least as many texts. If not,
    // they are thrown away and every text is parsed afresh.
    if (leftover_.size() <= texts.size()) msgs.swap(leftover_);
    leftover_.clear();
    msgs.reserve(texts.size());
    // Starts after the frames taken over: with 3 left over and 8 texts, only texts 3 to 7 are
    // parsed. Parsing the first 3 again would also count bad ones twice in droppedFrames_.
    for (size_t i = msgs.size(); i < texts.size(); ++i) msgs.push_back(parseFrame(texts[i]));
    size_t everybody = 0;
    for (const auto& msg : msgs)
        if (IsChatToEverybody(msg)) ++everybody;
    // The public page keeps a limited number of lines, so older ones in a big batch would be
    // pushed out at once. Were the limit 100, a batch with 130 such lines would skip the first 30
    // and deliver the newest 100, leaving all other frames in place.
    size_t skip = everybody > ChatWebViewManager::kMaxPageLines
                      ? everybody - ChatWebViewManager::kMaxPageLines
                      : 0;
    // Lets the loop see that this object was destroyed during a dispatch. After each dispatch it
    // must be tested before any member is read; msgs is a local and stays valid either way.
    std::weak_ptr<bool> alive = alive_;
    // Kept only to compare addresses; it is never dereferenced, as the socket may be gone by then.
    const plat::WebSocket* socket = socket_.get();
    for (size_t i = 0; i < msgs.size(); ++i) {
        const Json& msg = msgs[i];
        // Comes before the more() test, so skipping goes on without asking for leave. A skipped
        // line still counts as handled in the returned index.
        if (skip && IsChatToEverybody(msg)) {
            --skip;
            ++skippedChatLines_;
            continue;
        }
        if (msg.is_discarded()) continue;  // counted when it was parsed
        // Asked before each dispatch, the first included, so a call can return 0 with everything
        // left over.
        if (more && !more()) {
            // Moves out frame i itself along with the rest, since it was not dispatched. msg
            // refers to that emptied element, so nothing may read it after this.
            leftover_.assign(std::make_move_iterator(msgs.begin() + i),
                             std::make_move_iterator(msgs.end()));
            return i;
        }
        dispatch(ChatInt(msg, "MsgTag"), msg);
        // The delegate may have closed this connection, or let go of this
        // client: the rest of the batch is not for it.
        if (alive.expired()) return msgs.size();
        // Reports the whole batch as handled, so that nothing of it is offered again.
        if (!delegate_ || socket_.get() != socket) return msgs.size();
    }
    return msgs.size();
}

void RUXOWebSocket::dispatch(int64_t tag, const Json& msg) {
    if (!delegate_) return;
    // Each case calls the delegate at most once, as its last step. Keep it so: the delegate may
    // destroy this client, and then neither d nor any member can be used.
    RUXOWebSocketDelegate& d = *delegate_;
    switch (tag) {
        case 2:
            d.onReceiveMaoXianFailedMsg("该大冒险项目已被主播删除");
            return;
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
            // Maps tags 5 to 11 onto kinds 1 to 7.
            d.onReceiveExclusiveGiftMsg(static_cast<int>(tag - 4));
            return;
        case 10010202: {
            // Here the balance sits inside "self", while tag 10010238 has it at the top level. An
            // unusable one makes no call, so the delegate doesn't mistake it for a balance of 0.
            if (const auto balance = ChatBalance(ChatValue(msg, "self")))
                d.onReceiveReflashMoneyMsg(*balance);
            return;
        }
        case 10010204: {
            RoomOwnerInfo info;
            info.roomOwnerInfo = RecordFrom<service::AudienceInfo>(
                ChatValue(ChatValue(msg, "roomOwner"), "userInfo"));
            if (info.roomOwnerInfo->medal && info.roomOwnerInfo->medal->is_array()) {
                for (const auto& medal : *info.roomOwnerInfo->medal) {
                    // Only medals of type 1 become gift stars. One without a usable gift still
                    // adds a default record.
                    if (ChatInt(medal, "type") != 1) continue;
                    info.giftStar.push_back(RecordFrom<service::GiftInfo>(
                        ChatValue(ChatValue(medal, "content"), "gift")));
                }
            }
            d.onReceiveRoomOwnerInfoMsg(info);
            return;
        }
        case 10010205:
            d.onReceiveAdminListMsg(ListFrom<service::AudienceInfo>(ChatValue(msg, "adminList")));
            return;
        case 10010206:
            d.onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
                ListFrom<service::AudienceInfo>(ChatValue(msg, "userList")),
                static_cast<int>(ChatInt(msg, "userCount")),
                static_cast<int>(ChatInt(msg, "guestCount")),
                static_cast<int>(ChatInt(msg, "startIndex")));
            return;
        case 10010207:
            onReceiveGiftListMsg(msg);
            return;
        case 10010208:
            // Count and prices are clamped rather than cut, so a huge gift still shows as a huge
            // number with the right sign.
            d.onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
                static_cast<int>(ChatInt(msg, "roomId")), static_cast<int>(ChatInt(msg, "giftId")),
                ChatText(msg, "unit"), ChatInt32(msg, "giftCount"),
                User(msg, "sUserId", "sNickname"), User(msg, "dUserId", "dNickname"),
                ChatInt32(msg, "sendPrice"), ChatInt32(msg, "rsvPrice"));
            return;
        case 10010209: {
            // Missing content is rendered as empty text; the content type decides how the text is
            // read.
            auto text =
                RenderChatText(ChatInt(msg, "contentType"), ChatText(msg, "content").value_or(""));
            d.onReceiveChatMsgFromRankToWithChatType(text, User(msg, "sUserId", "sNickname"),
                                                     static_cast<int>(ChatInt(msg, "fansListRank")),
                                                     User(msg, "dUserId", "dNickname"),
                                                     static_cast<int>(ChatInt(msg, "chatType")));
            return;
        }
        case 10010210: {
            auto address = ChatText(msg, "mediaAddress");
            // Folds an empty address into a missing one, so the delegate has a single case for "no
            // stream".
            if (address && address->empty()) address.reset();
            d.onReceiveRtmpUrlMsg(address);
            return;
        }
        case 10010211:
            d.onReceiveLiveEndMsg();
            return;
        case 10010213:
            // Same parser as the full list of tag 10010239; only the delegate method differs.
            d.onReceiveSeatChangeMsg(Seats(msg));
            return;
        case 10010214:
            d.onReceiveFlyMsg(FlyMessageText(msg));
            return;
        case 10010216:
            d.onReceiveVODMsg(ListFrom<service::VODList>(ChatValue(msg, "songList")));
            return;
        case 10010219:
            d.onReceiveVODMsgSend();
            return;
        case 10010221:
            d.onReceiveAcceptVODMsgFromPersonForSong(ChatValue(msg, "c"), ChatValue(msg, "b"));
            return;
        case 10010223:
            // The person affected comes first and the one who acted second, the reverse of the
            // order in the gift and chat calls.
            d.onReceiveKickSomeoneMsgBy(User(msg, "dUserId", "dNickname"),
                                        User(msg, "sUserId", "sNickname"));
            return;
        case 10010224:
            d.onReceiveSilenceSomeoneMsgBy(User(msg, "dUserId", "dNickname"),
                                           User(msg, "sUserId", "sNickname"));
            return;
        case 10010229:
            d.onReceiveRoomNoticeMsg(ChatText(msg, "noticeContent"));
            return;
        case 10010232: {
            double start = ChatDouble(msg, "startTime");
            // A start time of 0 is taken as none and not reported.
            if (start != 0) d.onReceiveStartTimeMsg(start);
            return;
        }
        case 10010233: {
            RecordList<service::RankedFans> fans;
            const Json& list = ChatValue(msg, "fansList");
            if (list.is_array()) {
                for (const auto& entry : list) {
                    // Flattens two levels into one record: the amount spent and the id come from
                    // the entry, the rest from its "userInfo". The server's order is kept.
                    auto fan = std::make_shared<service::RankedFans>();
                    fan->contribution = ChatDouble(entry, "totalConsume");
                    fan->userId = static_cast<int32_t>(ChatInt(entry, "userId"));
                    const Json& user = ChatValue(entry, "userInfo");
                    fan->richLevel = static_cast<int32_t>(ChatInt(user, "richLevel"));
                    fan->nickname = ChatText(user, "nickname");
                    fan->gender = static_cast<int32_t>(ChatInt(user, "gender"));
                    fan->portrait_path_128 = ChatText(user, "portrait_path_128");
                    fans.push_back(fan);
                }
            }
            d.onReceiveReflashTodayRankListMsg(fans);
            return;
        }
        case 10010238:
            if (const auto balance = ChatBalance(msg)) d.onReceiveReflashMoneyMsg(*balance);
            return;
        case 10010239:
            d.onReceiveSeatListMsg(Seats(msg));
            return;
        case 10010243: {
            RecordList<service::MaoXianInfo> list;
            const Json& entries = ChatValue(msg, "a");
            if (entries.is_array()) {
                for (const auto& entry : entries) {
                    auto item = std::make_shared<service::MaoXianInfo>();
                    item->maoXianId = static_cast<int32_t>(ChatInt(entry, "a"));
                    item->maoXianName = ChatText(entry, "b");
                    list.push_back(item);
                }
            }
            d.onReceiveMaoXianListMsg(list);
            return;
        }
        case 10010244:
            d.onReceiveMaoXianMsg();
            return;
        case 10010245:
            d.onReceiveAcceptMaoXianMsgForSong(ChatValue(msg, "c"), ChatValue(msg, "b"));
            return;
        case 10010248:
            d.onReceiveLoginNoticeMsg(ChatValue(msg, "a"));
            return;
        case 10010401:
            d.onReceiveRoomWSUrlMsg(msg);
            return;
        case 20020102:
        case 20020120:
            d.onReceiveVODFailedMsg(ChatText(msg, "desc"));
            return;
        case 20020107:
            d.onReceiveTokenChangedMsg();
            return;
        case 20020111:
            d.onReceiveNotEnoughMoneyMsg();
            return;
        case 20020112:
        case 20020113:
        case 20020122:
        case 20020123:
            // Four tags share this call, so it passes the whole frame and the delegate has to read
            // from it which one arrived.
            d.onReceiveAudienceMsg(msg);
            return;
        case 20020130:
            d.onReceiveNotAllowedEnterMsg(ChatText(msg, "desc"));
            return;
        case 20020132: {
            auto award = RecordFrom<service::AwardInfo>(msg);
            // Filled after the mapping of the frame itself, so neither nested record is null when
            // the delegate gets the award.
            award->audienceInfo = RecordFrom<service::AudienceInfo>(ChatValue(msg, "userInfo"));
            award->giftInfo = RecordFrom<service::GiftInfo>(ChatValue(msg, "gift"));
            d.onReceiveAwardsMsg(award);
            return;
        }
        case 30000001:
            d.onReceiveSystemMsg(ChatText(msg, "content"));
            return;
        case 30000003:
            d.onReceiveConnectionCloseMsg(static_cast<int>(ChatInt(msg, "errCode")));
            return;
        case 50010101:
            d.onReceiveXiaoLaBaMsg(
                NewestMessages(ChatValue(msg, "MsgList"), XiaoLaBaView::kMaxMessages));
            return;
        case 50010102:
            d.onReceiveImportantMsg(ChatValue(msg, "MsgList"));
            return;
        case 50010201:
            d.onReceiveParkInfoMsg(ListFrom<service::ParkInfo>(ChatValue(msg, "ParkList")));
            return;
        case 50010203:
            d.onReceiveParkChangeMsg(RecordFrom<service::ParkInfo>(msg));
            return;
        default:
            // Unknown tags end here too. Such a frame reaches the delegate only if it has a
            // "desc"; otherwise it is ignored without a word.
            onReceiveErrorMsg(msg);
            return;
    }
}

void RUXOWebSocket::onReceiveErrorMsg(const Json& msg) {
    if (!delegate_) return;
    auto desc = ChatText(msg, "desc");
    if (desc) delegate_->onReceiveErrorMsg(*desc);
}

void RUXOWebSocket::onReceiveGiftListMsg(const Json& msg) {
    if (!delegate_) return;
    auto& defaults = plat::UserDefaults::Standard();
    int64_t version = ChatInt(msg, "giftVersion");
    // Without a version the list could not be matched to the stored one, so the frame is ignored
    // and the delegate hears nothing.
    if (version == 0) return;
    // The stored list is current, so the frame's own list is not read. If no array is stored, the
    // delegate gets an empty list.
    if (version == defaults.integerForKey(kGiftVersionKey)) {
        RecordList<service::GiftInfo> cached;
        if (auto stored = defaults.arrayForKey(kGiftArrayKey))
            cached = ListFrom<service::GiftInfo>(*stored);
        delegate_->onReceiveGiftListMsg(cached);
        return;
    }
    const Json& resources = ChatValue(msg, "giftListResourceURL");
    const Json& list = ChatValue(msg, "giftList");
    // Leaves before anything is written: an incomplete answer keeps the stored version and array
    // as they were, and the next request still names the old version.
    if (!resources.is_object() || !list.is_array() || list.empty()) return;

    auto res = RecordFrom<service::GiftResInfo>(resources);
    RecordList<service::GiftInfo> gifts;
    Json cache = Json::array();
    // Joins prefix, gift id and suffix: "img/", 17 and ".png" give "img/17.png". A missing part
    // counts as empty.
    auto address = [](const service::Text& pre, int32_t id, const service::Text& suf) {
        return pre.value_or("") + std::to_string(id) + suf.value_or("");
    };
    for (const auto& entry : list) {
        auto gift = RecordFrom<service::GiftInfo>(entry);
        gift->iphoneIcon = address(res->iphoneIcon_preURL, gift->giftId, res->iphoneIcon_sufURL);
        gift->iphoneSmallIcon =
            address(res->iphoneSmallIcon_preURL, gift->giftId, res->iphoneSmallIcon_sufURL);
        gift->iphoneGif = address(res->iphoneGif_preURL, gift->giftId, res->iphoneGif_sufURL);
        gift->iphoneZip = address(res->iphoneZip_preURL, gift->giftId, res->iphoneZip_sufURL);
        gifts.push_back(gift);
        // An entry that is not an object is stored as an empty one, since named keys can't be set
        // on a number or a text.
        Json copy = entry.is_object() ? entry : Json::object();
        // The stored copy needs the finished addresses, because the cached path above reads only
        // the array and never sees the prefixes and suffixes.
        copy["iphoneIcon"] = *gift->iphoneIcon;
        copy["iphoneSmallIcon"] = *gift->iphoneSmallIcon;
        copy["iphoneGif"] = *gift->iphoneGif;
        copy["iphoneZip"] = *gift->iphoneZip;
        cache.push_back(std::move(copy));
    }
    // Version and array are replaced together and only once the whole list is built. A new version
    // beside an old array would make later answers serve the wrong gifts.
    defaults.setIntegerForKey(version, kGiftVersionKey);
    defaults.setObjectForKey(cache, kGiftArrayKey);
    defaults.synchronize();
    delegate_->onReceiveGiftListMsg(gifts);
}

}  // namespace room
