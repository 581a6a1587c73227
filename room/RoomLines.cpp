// What the room shows of flying messages, accepted songs and dares,
// important messages and loudspeaker messages.

#include <random>

#include "platform/graphics/Text.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/views/LineViews.h"

namespace room {

namespace {

constexpr int kMovingLineFontSize = 30;

// 200 plus a pseudo-random 0 to 109: lines that start together cross at
// different heights.
double RandomLineY() {
    static std::minstd_rand random(std::random_device{}());
    return 200 + double(random() % 110);
}

// A requester or title as the server sent it: text, or a number written out.
std::string JsonText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return v.dump();
    return "";
}

}  // namespace

void RUXOVideoChatViewController::onReceiveAcceptVODMsgFromPersonForSong(
    const nlohmann::json& person, const nlohmann::json& song) {
    showMovingVODViewWithSongIsMaoXian(JsonText(person), JsonText(song), false);
}

void RUXOVideoChatViewController::onReceiveAcceptMaoXianMsgForSong(const nlohmann::json& person,
                                                                   const nlohmann::json& dare) {
    showMovingVODViewWithSongIsMaoXian(JsonText(person), JsonText(dare), true);
}

void RUXOVideoChatViewController::onReceiveFlyMsg(const std::string& text) {
    if (!rightRoom) return;
    auto line = std::make_shared<MovingFlyMsgView>();
    line->content = text;
    line->fontSize = kMovingLineFontSize;
    const ui::Size size = gfx::MeasureText(text, ui::Font::BoldSystem(kMovingLineFontSize));
    MakeRoomForLine(rightRoom.get());
    StartMovingLine(line, rightRoom.get(), size.width, RandomLineY(), size.width, size.height);
}

void RUXOVideoChatViewController::showMovingVODViewWithSongIsMaoXian(const std::string& from,
                                                                     const std::string& song,
                                                                     bool isMaoXian) {
    if (!rightRoom) return;
    auto line = std::make_shared<MovingVODView>();
    line->from = from;
    line->song = song;
    line->fontSize = kMovingLineFontSize;
    line->isMaoXian = isMaoXian;
    const ui::Size size = gfx::MeasureText(MovingVODView::Text(from, song, isMaoXian),
                                           ui::Font::System(kMovingLineFontSize));
    MakeRoomForLine(rightRoom.get());
    StartMovingLine(line, rightRoom.get(), size.width, RandomLineY(), size.width + 10, size.height);
}

void RUXOVideoChatViewController::onReceiveImportantMsg(const nlohmann::json& list) {
    if (marqueeView) marqueeView->addMsg(list);
}

void RUXOVideoChatViewController::onReceiveXiaoLaBaMsg(
    const RecordList<service::XiaoLaBaInfo>& list) {
    if (labaView) labaView->setMsgArray(list);
}

}  // namespace room
