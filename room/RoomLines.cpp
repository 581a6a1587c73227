// What the room shows of flying messages, accepted songs and dares,
// important messages and loudspeaker messages.

#include "room/RUXOVideoChatViewController.h"
#include "room/views/CrossingLines.h"

namespace room {

namespace {

// A requester or title as the server sent it: text, or a number written out.
std::string JsonText(const nlohmann::json& v) {
    // A string passes through unchanged and a number is written out, so 42 becomes "42". Null,
    // booleans, arrays and objects end as an empty string, which spares the callers a type check.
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
    if (auto* lines = crossingLines()) lines->addFlyMsg(text);
}

void RUXOVideoChatViewController::showMovingVODViewWithSongIsMaoXian(const std::string& from,
                                                                     const std::string& song,
                                                                     bool isMaoXian) {
    // The line is dropped when crossingLines() has no right room to draw on, so a message that
    // arrives before the views exist does no harm.
    if (auto* lines = crossingLines()) lines->addVOD(from, song, isMaoXian);
}

// Builds the lines on first use, and again when rightRoom is a different view from the pane they
// were built on. Without a right room the result is null, which callers must test. The pointer is
// owned by crossingLines_, so fetch it for each use rather than storing it, because a rebuild can
// free the old object.
CrossingLines* RUXOVideoChatViewController::crossingLines() {
    if (!rightRoom) return nullptr;
    if (!crossingLines_ || crossingLines_->pane() != rightRoom.get())
        crossingLines_ = std::make_shared<CrossingLines>(rightRoom);
    return crossingLines_.get();
}

void RUXOVideoChatViewController::onReceiveImportantMsg(const nlohmann::json& list) {
    if (marqueeView) marqueeView->addMsg(list);
}

void RUXOVideoChatViewController::onReceiveXiaoLaBaMsg(
    const RecordList<service::XiaoLaBaInfo>& list) {
    if (labaView) labaView->setMsgArray(list);
}

}  // namespace room
