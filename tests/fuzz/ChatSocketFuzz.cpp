// The chat socket's receive step on arbitrary frames: parse, read the records
// of every message kind and call a delegate that touches what it is given.

#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "room/RUXOWebSocket.h"
#include "tests/fuzz/FuzzMaxLength.h"

namespace {

using room::RecordList;
using Json = nlohmann::json;

// A null entry in a list traps, which the fuzzer reports as a crash together with the input. Only
// the pointers are tested, not the fields of the records, and an empty list passes.
template <class T>
void Touch(const RecordList<T>& list) {
    for (const auto& r : list)
        if (!r) __builtin_trap();
}

// Implements the delegate so that each parsed message has somewhere to go. Handlers that get a
// RecordList pass it to Touch; the others ignore their arguments, so a null single record or an
// empty optional is not treated as an error here.
struct QuietDelegate : room::RUXOWebSocketDelegate {
    void webSocketDidOpen(room::RUXOWebSocket*) override {}
    void webSocketDidCloseWithCodeReasonWasClean(room::RUXOWebSocket*, int, const std::string&,
                                                 bool) override {}
    void webSocketDidFailWithError(room::RUXOWebSocket*, const std::string&) override {}
    void onReceiveRoomWSUrlMsg(const Json&) override {}
    void onReceiveLoginRoomMsg(const Json&) override {}
    // The owner record must be present whenever this handler is called, unlike the single records
    // in the handlers below. A frame that leads here without one is a finding.
    void onReceiveRoomOwnerInfoMsg(const room::RoomOwnerInfo& info) override {
        if (!info.roomOwnerInfo) __builtin_trap();
        Touch(info.giftStar);
    }
    void onReceiveGiftListMsg(const RecordList<service::GiftInfo>& l) override { Touch(l); }
    void onReceiveSeatListMsg(const RecordList<service::SeatInfo>& l) override { Touch(l); }
    void onReceiveRtmpUrlMsg(const std::optional<std::string>&) override {}
    void onReceiveLiveEndMsg() override {}
    void onReceiveStartTimeMsg(double) override {}
    // Either user may be null as far as this target is concerned: nothing is dereferenced, so the
    // call only proves that the parser got this far.
    void onReceiveSilenceSomeoneMsgBy(const std::shared_ptr<service::UserInfo>&,
                                      const std::shared_ptr<service::UserInfo>&) override {}
    void onReceiveKickSomeoneMsgBy(const std::shared_ptr<service::UserInfo>&,
                                   const std::shared_ptr<service::UserInfo>&) override {}
    void onReceiveChatMsgFromRankToWithChatType(const std::optional<std::string>&,
                                                const std::shared_ptr<service::UserInfo>&, int,
                                                const std::shared_ptr<service::UserInfo>&,
                                                int) override {}
    void onReceiveFlyMsg(const std::string&) override {}
    void onReceiveSystemMsg(const std::optional<std::string>&) override {}
    void onReceiveRoomNoticeMsg(const std::optional<std::string>&) override {}
    void onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int, int, const std::optional<std::string>&, int, const std::shared_ptr<service::UserInfo>&,
        const std::shared_ptr<service::UserInfo>&, int, int) override {}
    void onReceiveAwardsMsg(const std::shared_ptr<service::AwardInfo>&) override {}
    void onReceiveImportantMsg(const Json&) override {}
    void onReceiveXiaoLaBaMsg(const RecordList<service::XiaoLaBaInfo>& l) override { Touch(l); }
    void onReceiveSeatChangeMsg(const RecordList<service::SeatInfo>& l) override { Touch(l); }
    void onReceiveParkInfoMsg(const RecordList<service::ParkInfo>& l) override { Touch(l); }
    void onReceiveParkChangeMsg(const std::shared_ptr<service::ParkInfo>&) override {}
    void onReceiveAudienceMsg(const Json&) override {}
    // Checks the entries alone; the counts and the start index come from the frame and are
    // accepted with any value, including negative ones.
    void onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
        const RecordList<service::AudienceInfo>& l, int, int, int) override {
        Touch(l);
    }
    void onReceiveAdminListMsg(const RecordList<service::AudienceInfo>& l) override { Touch(l); }
    void onReceiveReflashTodayRankListMsg(const RecordList<service::RankedFans>& l) override {
        Touch(l);
    }
    void onReceiveTokenChangedMsg() override {}
    void onReceiveNotAllowedEnterMsg(const std::optional<std::string>&) override {}
    void onReceiveVODMsg(const RecordList<service::VODList>& l) override { Touch(l); }
    void onReceiveVODMsgSend() override {}
    // Person and song arrive as raw JSON, not as records, so there is no pointer to test.
    void onReceiveAcceptVODMsgFromPersonForSong(const Json&, const Json&) override {}
    void onReceiveVODFailedMsg(const std::optional<std::string>&) override {}
    void onReceiveMaoXianListMsg(const RecordList<service::MaoXianInfo>& l) override { Touch(l); }
    void onReceiveMaoXianMsg() override {}
    void onReceiveAcceptMaoXianMsgForSong(const Json&, const Json&) override {}
    void onReceiveMaoXianFailedMsg(const std::string&) override {}
    void onReceiveErrorMsg(const std::string&) override {}
    void onReceiveNotEnoughMoneyMsg() override {}
    void onReceiveReflashMoneyMsg(int64_t) override {}
    void onReceiveConnectionCloseMsg(int) override {}
    void onReceiveLoginNoticeMsg(const Json&) override {}
    void onReceiveExclusiveGiftMsg(int) override {}
};

}  // namespace

// Frames up to the connection's limit are read; 256 KB reaches nesting far
// past the reader's bound (100,000 levels) and frames of every size class.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The shift gives 262,144 bytes. The arguments go by pointer because libFuzzer lets this hook
    // change its command line before the run starts.
    fuzzsupport::DefaultMaxLength(argc, argv, 256u << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the whole process, so the setup is paid for once. The
    // socket therefore carries its state from one frame to the next, and a crash can depend on
    // frames that came before the one reported.
    static room::RUXOWebSocket* socket = [] {
        // An empty sink replaces the normal log output, which malformed frames would otherwise
        // fill and which would slow each run.
        plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
        // The gift list is cached in the preferences: keep them in a folder of our own.
        char tmpl[] = "/tmp/chat_fuzz_XXXXXX";
        // Has to happen before the first frame is handled, as a gift list in it would be saved to
        // whatever data folder is set then.
        if (char* dir = ::mkdtemp(tmpl)) plat::Bundle::Main().SetDataDirectory(dir);
        // Static because the socket calls it long after this lambda has returned; an ordinary
        // local would be gone by the first frame.
        static QuietDelegate delegate;
        auto* s = new room::RUXOWebSocket();
        s->setDelegate(&delegate);
        return s;
    }();
    // The explicit size keeps NUL bytes inside the frame and everything after them; building from
    // the pointer alone would stop at the first one and read past input that has none.
    socket->didReceiveMessage(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
