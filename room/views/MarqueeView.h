#pragma once
// The strip of important messages: groups of items (gifts, lucky-gift
// awards, plain texts) scroll through it one after another, right to left at
// 60 points a second with 90 points between items. Groups queue up; a lone
// group repeats (for ever, or three times), a newer group takes over once the
// current one has been started through. Main thread only.

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "service/GiftInfo.h"
#include "service/UserInfo.h"

namespace room {

// One item of an important message as the marquee keeps it: what its line
// shows, read once from the server's dictionary, its texts cut as a line
// shows them.
struct MarqueeItem {
    int type = 0;      // 1 gift, 2 lucky-gift award, 3 plain text
    std::string time;  // local "HH:mm"
    // Type 3: the text, on one line.
    std::string message;
    // Type 1: sender, receiver's name, count, unit and the gift's icon address.
    std::shared_ptr<service::AudienceInfo> from;
    std::string to, unit, icon;
    int count = 0;
    // Type 2: the award with its winner and gift.
    std::shared_ptr<service::AwardInfo> award;

    // The item of a dictionary; none for what is no object or of another type.
    static std::shared_ptr<const MarqueeItem> From(const nlohmann::json& item);
};
using MarqueeGroup = std::vector<std::shared_ptr<const MarqueeItem>>;

class MarqueeView : public std::enable_shared_from_this<MarqueeView> {
  public:
    static constexpr double kPointsPerSecond = 60;
    static constexpr double kGap = 90;
    static constexpr double kStripHeight = 30;
    // Groups waiting behind the current one: past this the oldest waiting
    // group is dropped (each takes seconds to show, and the server may send
    // them faster).
    static constexpr size_t kMaxWaitingGroups = 20;
    // Items a group keeps, the newest (NewestEntries): a group is shown
    // item by item before the next may start.
    static constexpr size_t kMaxGroupItems = 50;

    MarqueeView() = default;

    ui::View* parentView() const { return parentView_; }
    // Keeps the view (not owned); the first call makes the strip in it, hidden.
    void setParentView(ui::View* parent);
    const std::shared_ptr<ui::View>& marqueeView() const { return marqueeView_; }

    int fontSize = 15;
    bool bRepeatForever = false;
    std::deque<MarqueeGroup> msgArray;  // groups; the first is current
    int curMsgIndex = 0;

    void showMarqueeView();
    void hideMarqueeView();
    // Queues a group of item dictionaries, kept as items (at most
    // kMaxGroupItems); a group with no item of a known type is ignored. At
    // most kMaxWaitingGroups wait behind the current group.
    void addMsg(const nlohmann::json& group);
    // Forgets the parent and takes the strip away; the queue stays.
    void stopAll();
    void onOrientationRotate();
    int getScreenWidth() const;
    static double getAnimDurationByLength(int points) { return points / kPointsPerSecond; }

    void showMessageInQueue();
    // The line of an item, as high as the strip; none for an unknown type.
    std::shared_ptr<ui::View> getMsgView(const MarqueeItem& item);

  private:
    void makeStrip(bool hidden);
    void exitLine(const std::shared_ptr<ui::View>& line, double w);

    ui::View* parentView_ = nullptr;  // not owned
    std::shared_ptr<ui::View> marqueeView_;
};

}  // namespace room
