#pragma once
// The room box: four items that open the song request, adventure and
// performer gift ranking dialogs over the room, and subscribe to or cancel
// the notice sent when the performer goes live. It passes the song and
// adventure socket data to whichever of its two dialogs is open.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "room/panels/RoomLeftPanel.h"

namespace room {

class VODViewController;
class MaoXianViewController;

class RoomBoxItemData {
  public:
    RoomBoxItemData(std::string name, std::string icon, std::optional<std::string> selIcon)
        : name(std::move(name)), icon(std::move(icon)), selIcon(std::move(selIcon)) {}
    std::string name, icon;
    std::optional<std::string> selIcon;
};

class UIRoomBoxItemTableViewCell : public ui::TableViewCell {
  public:
    static constexpr int kSeparatorTag = 1001;
    explicit UIRoomBoxItemTableViewCell(const std::string& reuseIdentifier);
    void layoutSubviews() override;
};

class RoomBox : public RoomLeftPanel, public ui::TableViewDataSource, public ui::TableViewDelegate {
  public:
    static constexpr double kRowHeight = 106;
    static constexpr int kAlreadySubscribed = 3170104, kNotSubscribed = 3180102;

    static std::shared_ptr<RoomBox> loadFromNib(const ui::Rect& frame);
    explicit RoomBox(const ui::Rect& frame);
    ~RoomBox() override;

    void reloadDataFromDataSource() override;
    void onReceiveVODMsg(const std::vector<std::shared_ptr<service::VODList>>& songs);
    void onVODComplete(const std::string& text);
    void onReceiveMaoXianMsg(const std::vector<std::shared_ptr<service::MaoXianInfo>>& list);
    void onMaoXianComplete(const std::string& text);
    void onSubscribeOnlineNotificatioin();
    void vodViewControllerInvalid();
    void maoXianViewControllerInvalid();
    // The song dialog if shown, else the adventure dialog if shown, else nothing.
    ui::ViewController* getModalViewController() const;

    void setCellForIndex(ui::TableViewCell* cell, int index);
    void checkSubscription();
    void subscribeOnlineNotification();
    void cancelOnlineNotification();

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return kRowHeight;
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

    std::vector<RoomBoxItemData> _arrItems;
    bool bSubscribed = false;
    bool bSubscriptionChecked = false;
    std::shared_ptr<ui::TableView> tblItemList;
    VODViewController* vodViewController() const { return _viewControllerVOD; }
    MaoXianViewController* maoXianViewController() const { return _viewControllerMaoXian; }

  private:
    void awakeFromNib();
    void sendSubscription(bool subscribe);
    void subscriptionAnswered(bool subscribe, const std::optional<std::string>& text);
    VODViewController* _viewControllerVOD = nullptr;          // not owned
    MaoXianViewController* _viewControllerMaoXian = nullptr;  // not owned
};

}  // namespace room
