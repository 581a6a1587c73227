// showroom-demo: a headless visit of a live room against the local demo
// service. It starts the demo service (HTTP entrance and CDN), its chat
// endpoint (WebSocket) and an RTMP server (nginx) with a recorded stream, then
// does what the client does: reads the room hall, enters the first live room
// as a guest over the chat socket, plays the stream the room announces with
// the player and prints what arrives. Pictures and sound are written to the
// output folder.
//
//   showroom-demo [--seconds N] [--out DIR]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/AudioSink.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/net/Reachability.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"
#include "room/RUXOWebSocket.h"
#include "service/HallRequests.h"
#include "service/HttpResponseResult.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "tests/support/fake/FakeService.h"
#include "tests/support/rtmp/NginxRtmpServer.h"
#include "tests/support/ws/WsTestServer.h"
#include "tools/demo-service/DemoData.h"
#include "tools/demo-service/DemoRoomPanels.h"
#include "tools/demo/DemoChat.h"

#ifndef SHOWROOM_FIXTURES_DIR
// Used when the build does not define the folder. It is a relative path, so the program then has
// to run from the folder that contains tests.
#define SHOWROOM_FIXTURES_DIR "tests/fixtures"
#endif

namespace fs = std::filesystem;
using room::RecordList;
using service::UserInfo;

namespace {

// Falls back to the id when there is no nickname, and to "0" when there is no person.
std::string Name(const std::shared_ptr<UserInfo>& u) {
    return u && u->nickname ? *u->nickname : std::to_string(u ? u->userId : 0);
}

// Keeps the first picture and one every 15 as PNG files.
class DemoVideoView : public VideoView {
  public:
    explicit DemoVideoView(std::string folder) : folder_(std::move(folder)) {}
    // Counts each picture shown, also those not written to disk; main reads it for its progress
    // lines and its verdict.
    int shown = 0;

  protected:
    void ImageShown() override {
        int index = ++shown;
        // Writes pictures 1, 15, 30, 45 and so on.
        if (index != 1 && index % 15 != 0) return;
        auto frame = image();
        if (!frame) return;
        // Works on a copy, so the picture held by the view stays as it is.
        std::vector<uint8_t> rgba = frame->pixels;
        // The fourth byte of each pixel is its opacity; at 255 the saved picture has no
        // transparent parts.
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        // Create may give nothing back, in which case this picture is skipped.
        if (auto png = gfx::Image::Create(frame->width, frame->height, std::move(rgba))) {
            char name[32];
            // Padding to four digits keeps the files in order by name, as in frame-0015.png. The
            // longest int still fits the 32 bytes.
            std::snprintf(name, sizeof name, "/frame-%04d.png", index);
            png->WritePNG(folder_ + name);
        }
    }

  private:
    std::string folder_;
};

// The room's side of the chat socket, reduced to printing what arrives and
// starting the player when the stream's address comes.
class DemoRoom : public room::RUXOWebSocketDelegate {
  public:
    // Keeps references to the socket and the view, so both must outlive the room; main declares
    // them first.
    DemoRoom(room::RUXOWebSocket& socket, int roomId, DemoVideoView& view)
        : socket_(socket), roomId_(roomId), view_(view) {}
    ~DemoRoom() override { stop(); }

    // Ends playback and drops the player, which holds a pointer to the view. It may run twice,
    // from main and from the destructor; the second time there is no player left.
    void stop() {
        if (player_) {
            player_->stopVideo();
            player_.reset();
        }
    }

    // The number of lines printed through Say, which main takes as proof that the chat worked.
    int events = 0;
    bool playing() const { return player_ != nullptr; }

    void webSocketDidOpen(room::RUXOWebSocket*) override {
        Say("chat socket open; logging in as a guest");
        // User id 0 without a token makes this a guest's login. It is sent from here because the
        // socket must be open first.
        socket_.loginRoomUserIdToken(roomId_, 0, std::nullopt);
    }
    void webSocketDidCloseWithCodeReasonWasClean(room::RUXOWebSocket*, int code,
                                                 const std::string& reason, bool) override {
        Say("chat socket closed: " + std::to_string(code) + " " + reason);
    }
    void webSocketDidFailWithError(room::RUXOWebSocket*, const std::string& error) override {
        Say("chat socket failed: " + error);
    }
    // Callbacks with an empty body drop their message: nothing is printed and it does not count as
    // an event.
    void onReceiveRoomWSUrlMsg(const nlohmann::json&) override {}
    void onReceiveLoginRoomMsg(const nlohmann::json&) override {}
    void onReceiveRoomOwnerInfoMsg(const room::RoomOwnerInfo& info) override {
        Say("performer: " + info.roomOwnerInfo->nickname.value_or("?") + " (level " +
            std::to_string(info.roomOwnerInfo->actorLevel) + ")");
    }
    void onReceiveGiftListMsg(const RecordList<service::GiftInfo>& gifts) override {
        std::string line = "gift list:";
        for (const auto& g : gifts)
            line += " " + g->giftName.value_or("?") + "(" + std::to_string(g->sendPrice) + ")";
        Say(line);
        gifts_ = gifts;
    }
    void onReceiveSeatListMsg(const RecordList<service::SeatInfo>&) override {}
    void onReceiveRtmpUrlMsg(const std::optional<std::string>& address) override {
        // Without an address there is nothing to play, and the player stays unset.
        if (!address) return;
        Say("stream at " + *address + "; asking for the gift list and starting the player");
        socket_.sendGetGiftMsg();
        // The player draws into view_ through a plain pointer, so it has to be gone before the
        // view is; stop sees to that.
        player_ = std::make_unique<VideoPlayer>(&view_);
        player_->playVideo(*address);
    }
    void onReceiveLiveEndMsg() override { Say("the show ended"); }
    void onReceiveStartTimeMsg(double) override {}
    void onReceiveSilenceSomeoneMsgBy(const std::shared_ptr<UserInfo>&,
                                      const std::shared_ptr<UserInfo>&) override {}
    void onReceiveKickSomeoneMsgBy(const std::shared_ptr<UserInfo>&,
                                   const std::shared_ptr<UserInfo>&) override {}
    void onReceiveChatMsgFromRankToWithChatType(const std::optional<std::string>& text,
                                                const std::shared_ptr<UserInfo>& from, int,
                                                const std::shared_ptr<UserInfo>&, int) override {
        Say("chat " + Name(from) + ": " + text.value_or("(no text)"));
    }
    void onReceiveFlyMsg(const std::string& text) override { Say("flying message: " + text); }
    void onReceiveSystemMsg(const std::optional<std::string>& text) override {
        Say(text.value_or(""));
    }
    void onReceiveRoomNoticeMsg(const std::optional<std::string>& text) override {
        Say("room notice: " + text.value_or(""));
    }
    void onReceiveGiftMsgInRoomGiftGiftUnitGiftCountFromToGiftSendPriceGiftReceivePrice(
        int, int giftId, const std::optional<std::string>& unit, int count,
        const std::shared_ptr<UserInfo>& from, const std::shared_ptr<UserInfo>& to, int sendPrice,
        int) override {
        // Widened before multiplying, so a large count times a high price does not overflow an
        // int.
        long long worth = static_cast<long long>(count) * sendPrice;
        // The note about the animation depends on the total, not the single price: one gift at
        // 1000 gets it, three at 50 make 150 and do not.
        Say(Name(from) + " gives " + Name(to) + " " + std::to_string(count) + unit.value_or("") +
            " gift " + std::to_string(giftId) + " (" + std::to_string(worth) + " 秀币" +
            (worth >= 200 ? ", worth a full-screen animation)" : ")"));
    }
    void onReceiveAwardsMsg(const std::shared_ptr<service::AwardInfo>&) override {}
    void onReceiveImportantMsg(const nlohmann::json&) override {}
    void onReceiveXiaoLaBaMsg(const RecordList<service::XiaoLaBaInfo>&) override {}
    void onReceiveSeatChangeMsg(const RecordList<service::SeatInfo>&) override {}
    void onReceiveParkInfoMsg(const RecordList<service::ParkInfo>&) override {}
    void onReceiveParkChangeMsg(const std::shared_ptr<service::ParkInfo>&) override {}
    void onReceiveAudienceMsg(const nlohmann::json&) override {}
    void onReceiveAudienceListMsgAudienceCountGuestCountStartIndex(
        const RecordList<service::AudienceInfo>&, int, int, int) override {}
    void onReceiveAdminListMsg(const RecordList<service::AudienceInfo>&) override {}
    void onReceiveReflashTodayRankListMsg(const RecordList<service::RankedFans>&) override {}
    void onReceiveTokenChangedMsg() override {}
    void onReceiveNotAllowedEnterMsg(const std::optional<std::string>& desc) override {
        Say(desc.value_or(""));
    }
    void onReceiveVODMsg(const RecordList<service::VODList>&) override {}
    void onReceiveVODMsgSend() override {}
    void onReceiveAcceptVODMsgFromPersonForSong(const nlohmann::json&,
                                                const nlohmann::json&) override {}
    void onReceiveVODFailedMsg(const std::optional<std::string>&) override {}
    void onReceiveMaoXianListMsg(const RecordList<service::MaoXianInfo>&) override {}
    void onReceiveMaoXianMsg() override {}
    void onReceiveAcceptMaoXianMsgForSong(const nlohmann::json&, const nlohmann::json&) override {}
    void onReceiveMaoXianFailedMsg(const std::string&) override {}
    void onReceiveErrorMsg(const std::string& desc) override { Say("server: " + desc); }
    void onReceiveNotEnoughMoneyMsg() override {}
    void onReceiveReflashMoneyMsg(int64_t) override {}
    void onReceiveConnectionCloseMsg(int code) override {
        Say("server closed the room: " + std::to_string(code));
    }
    void onReceiveLoginNoticeMsg(const nlohmann::json&) override {}
    void onReceiveExclusiveGiftMsg(int) override {}

  private:
    // Counts the line and flushes it, so that the output appears at once and in order even when it
    // goes to a file or pipe.
    void Say(const std::string& line) {
        ++events;
        std::printf("  [room] %s\n", line.c_str());
        std::fflush(stdout);
    }

    room::RUXOWebSocket& socket_;
    int roomId_;
    DemoVideoView& view_;
    // Null until the stream's address arrives, and again after stop.
    std::unique_ptr<VideoPlayer> player_;
    RecordList<service::GiftInfo> gifts_;
};

// Status 2 marks a wrong command line; a visit that fails ends with 1.
int Usage() {
    std::fprintf(stderr, "usage: showroom-demo [--seconds N] [--out DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 6;
    std::string out = "demo-output";
    for (int i = 1; i < argc; ++i) {
        // The value is taken by stepping i once more. An option at the very end, without its
        // value, falls through to the usage message.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else {
            return Usage();
        }
    }
    // Also catches text that is no number, since atoi turns "abc" into 0.
    if (seconds < 1) return Usage();
    std::error_code ec;
    // Makes the output folder along with frames, which the view writes into. The error code form
    // reports a failure without throwing.
    fs::create_directories(out + "/frames", ec);
    // The visit keeps its preferences and downloads with its output.
    plat::Bundle::Main().SetDataDirectory(out + "/data");
    plat::Bundle::Main().SetCachesDirectory(out + "/caches");
    // Has to follow SetDataDirectory, because it opens the preferences in the folder set there.
    plat::UserDefaults::Standard().ReopenForTesting(plat::Bundle::Main().DataDirectory());
    // Tasks posted to the main loop run on this thread, during the RunFor calls below.
    plat::RunLoop::Main().BindToCurrentThread();
    // The demo's servers are all on this machine.
    plat::Reachability::SetOverride(plat::NetworkStatus::ReachableViaWiFi);

    std::printf("starting the demo service\n");
    testsupport::FakeService service;
    // Port 0 lets the system choose a free one, so the address is known only after this call.
    if (!service.Start(0)) {
        std::fprintf(stderr, "showroom-demo: cannot start the demo service\n");
        return 1;
    }
    // Data goes in after the start, because InstallPanelData writes the service's address into its
    // answers.
    demo::InstallDemoData(service);
    demo::InstallPanelData(service);
    // Sends the client's own requests to this service; the hall request below depends on it.
    service.UseAsServiceHosts();
    std::printf("  entrance and CDN at %s\n", service.BaseUrl().c_str());

    if (!NginxRtmpAvailable()) {
        std::fprintf(
            stderr, "showroom-demo: nginx with its RTMP module is not installed (scripts/setup)\n");
        return 1;
    }
    NginxRtmpServer rtmp(std::string(SHOWROOM_FIXTURES_DIR) + "/player");
    if (!rtmp.Start()) {
        std::fprintf(stderr, "showroom-demo: nginx did not start:\n%s\n", rtmp.ErrorLog().c_str());
        return 1;
    }
    // The chat script passes this address on after a login, and that is how the room learns what
    // to play.
    std::string rtmpUrl = rtmp.Url("live");
    std::printf("  stream at %s\n", rtmpUrl.c_str());

    support::WsTestServer chat;
    if (!chat.Start()) {
        std::fprintf(stderr, "showroom-demo: cannot start the chat endpoint\n");
        return 1;
    }
    // The script is in place before the socket opens further down, so the login finds it.
    demo::InstallDemoChat(chat, rtmpUrl);
    std::printf("  chat endpoint at %s\n\n", chat.Url().c_str());

    std::printf("the room hall, first page:\n");
    service::HttpRequestRoomListParam hall;
    hall.start = 0;
    hall.offset = 35;
    auto answer = service::HttpSyncRequest::requestWithPostObject(hall);
    service::HttpResponseRoomListResult rooms;
    // The order of the tests matters: the answer is checked before it is read, and the list before
    // it is asked whether it is empty.
    if (!answer || !service::setJSONObjectValue(*answer, rooms) || rooms.TagCode != 0 ||
        !rooms.roomList || rooms.roomList->empty()) {
        std::fprintf(stderr, "showroom-demo: the room hall did not load\n");
        return 1;
    }
    // Ends up as the first live room in the hall's order.
    std::shared_ptr<service::UserRoomInfo> chosen;
    int listed = 0;
    for (const auto& entry : *rooms.roomList) {
        auto r = std::make_shared<service::UserRoomInfo>();
        service::setJSONObjectValue(entry, *r);
        // Just the first five rooms are printed, but the loop goes on through the rest, so a live
        // room further down is still found.
        if (listed++ < 5) {
            std::printf("  %-8s room %d  %3d watching  %s\n", r->nickname.value_or("?").c_str(),
                        r->roomId, r->onlineCount, r->isLive() ? "live" : "not live");
        }
        if (!chosen && r->isLive()) chosen = r;
    }
    std::printf("  ... %d rooms in all\n\n", rooms.roomTotal);
    // No live room on this page means there is nothing to visit, and the program ends with a
    // failure.
    if (!chosen) return 1;

    std::printf("entering %s's room %d\n", chosen->nickname.value_or("?").c_str(), chosen->roomId);
    // Declared ahead of the socket and the room, so it is destroyed after the player that draws
    // into it.
    DemoVideoView view(out + "/frames");
    // The view hands its tasks to the main loop, so they wait until RunFor runs it.
    view.setMainThreadPoster(
        [](std::function<void()> task) { plat::RunLoop::Main().Post(std::move(task)); });
    std::string wav = out + "/sound.wav";
    // Set before the socket opens, because the player starts as soon as the stream's address comes
    // in. The file name is captured by value for that later call.
    plat::audio::SetAudioSinkFactory([wav]() -> std::unique_ptr<plat::audio::AudioSink> {
        return std::make_unique<plat::audio::WavRecorderSink>(wav);
    });
    room::RUXOWebSocket socket;
    DemoRoom demoRoom(socket, chosen->roomId, view);
    // The delegate is set before opening: the login is sent from its open callback, which would
    // otherwise be missed.
    socket.setDelegate(&demoRoom);
    socket.openWS(chat.Url("/room/" + std::to_string(chosen->roomId)));

    for (int second = 1; second <= seconds; ++second) {
        // Waiting here is what drives the visit, since posted tasks run in this call. With the
        // default of 6 it runs for about six seconds.
        plat::RunLoop::Main().RunFor(1.0);
        std::printf("  %ds: %d pictures shown\n", second, view.shown);
        std::fflush(stdout);
    }
    // Recipient -1 is the one the script's own public line uses, and 0 marks the line as not
    // private.
    socket.sendChatMsgContentToPersonIsPrivate(1, "大家好[x_02love]", -1, 0);
    // Leaves half a second for the echo to come back and be printed before the room is left.
    plat::RunLoop::Main().RunFor(0.5);

    // Playback ends while nginx is still up, so the player does not see its stream break off.
    demoRoom.stop();
    // Detached before closing, so the socket does not call back into the room while it shuts down.
    socket.setDelegate(nullptr);
    socket.closeWS();
    // Takes the recorder's factory out again, now that the player is gone.
    plat::audio::SetAudioSinkFactory(nullptr);
    // The servers stop after their clients: first the stream, then the chat, then the HTTP
    // service.
    rtmp.Stop();
    chat.Stop();
    service.Stop();

    // Succeeds with at least one picture and five printed events. The socket's opening, the
    // performer, the notice, the stream address and one chat line already make five, so a login
    // that brings no replies fails.
    bool good = view.shown > 0 && demoRoom.events >= 5;
    std::printf(
        "\nleft the room: %d pictures shown, %d room events; pictures in %s/frames, sound in %s\n",
        view.shown, demoRoom.events, out.c_str(), wav.c_str());
    return good ? 0 : 1;
}
