#pragma once
// What the room offers its side panels and the dialogs they open. The room is
// handed to them without ownership; every operation has a default that
// answers "not answered" (false or nothing), so a panel can tell an operation
// the room does not offer from one that failed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/RoomRecords.h"
#include "service/UserInfo.h"

class RUXOBaseViewController;

namespace room {

class RoomPanelDataSource {
  public:
    virtual ~RoomPanelDataSource() = default;

    // The room as a screen: toasts, loading overlays and dialogs go through
    // it; nullptr when the data source is not a screen.
    virtual RUXOBaseViewController* dataSourceViewController() { return nullptr; }

    // Audience panel.
    virtual bool getRoomAudienceList(int /*start*/) { return false; }
    virtual bool getRoomAdminList() { return false; }
    virtual std::optional<int> getGuestCount() { return std::nullopt; }
    virtual std::optional<int> getLoginedUserID() { return std::nullopt; }
    virtual bool onAudienceViewUserClicked(int /*userId*/) { return false; }
    virtual bool onAudienceGiftBtnClickedAndName(int, const std::string&) { return false; }
    virtual bool onAudienceChatBtnClickedAndName(int, const std::string&) { return false; }
    virtual bool onAudienceSilenceBtnClicked(int) { return false; }
    virtual bool onAudienceKickBtnClickedAndName(int, const std::string&) { return false; }
    virtual bool onAudienceReportBtnClicked(int) { return false; }

    // Fans ranking and performer gift ranking.
    virtual std::optional<int> getRoomID() { return std::nullopt; }
    virtual bool sendGetRankListMsg() { return false; }
    // The base screen's loading overlay, bypassing the room's own entry panel.
    virtual bool helpShowLoadingView(const std::optional<std::string>&) { return false; }
    virtual bool helpHideLoadingView() { return false; }

    // Parking.
    virtual std::optional<std::vector<std::shared_ptr<service::ParkInfo>>> getCarParkInfoArray() {
        return std::nullopt;
    }
    virtual bool onGetParkButtonClicked(int /*index*/) { return false; }

    // Songs and adventures.
    virtual std::optional<int> getVODPlayerLevel() { return std::nullopt; }
    virtual std::optional<std::string> getVODPlayerName() { return std::nullopt; }
    virtual bool sendVOD() { return false; }
    virtual bool VODsendPre(int /*songId*/) { return false; }
    virtual bool sendGetMaoXianMsg() { return false; }
    virtual bool sendMaoXianMsg(int /*maoXianId*/) { return false; }

    // Room box.
    virtual bool onOnlineNotificationButtonClicked(bool /*subscribed*/) { return false; }
};

}  // namespace room
