#pragma once
// The strip of important messages: groups of items (gifts, lucky-gift
// awards, plain texts) scroll through it one after another, right to left at
// 60 points a second with 90 points between items. Groups queue up; a lone
// group repeats (for ever, or three times), a newer group takes over once the
// current one has been started through. Main thread only.

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/ui/View.h"

namespace room {

class MarqueeView : public std::enable_shared_from_this<MarqueeView> {
  public:
    static constexpr double kPointsPerSecond = 60;
    static constexpr double kGap = 90;
    static constexpr double kStripHeight = 30;
    // Groups waiting behind the current one: past this the oldest waiting
    // group is dropped (each takes seconds to show, and the server may send
    // them faster).
    static constexpr size_t kMaxWaitingGroups = 20;

    MarqueeView() = default;

    ui::View* parentView() const { return parentView_; }
    // Keeps the view (not owned); the first call makes the strip in it, hidden.
    void setParentView(ui::View* parent);
    const std::shared_ptr<ui::View>& marqueeView() const { return marqueeView_; }

    int fontSize = 15;
    bool bRepeatForever = false;
    std::deque<nlohmann::json> msgArray;  // groups; the first is current
    int curMsgIndex = 0;

    void showMarqueeView();
    void hideMarqueeView();
    // Queues a group of item dictionaries; an empty group is ignored.
    // At most kMaxWaitingGroups wait behind the current group.
    void addMsg(const nlohmann::json& group);
    // Forgets the parent and takes the strip away; the queue stays.
    void stopAll();
    void onOrientationRotate();
    int getScreenWidth() const;
    static double getAnimDurationByLength(int points) { return points / kPointsPerSecond; }

    void showMessageInQueue();
    // The line of an item, as high as the strip; none for an unknown type.
    std::shared_ptr<ui::View> getMsgView(const nlohmann::json& item);

  private:
    void makeStrip(bool hidden);
    void exitLine(const std::shared_ptr<ui::View>& line, double w);

    ui::View* parentView_ = nullptr;  // not owned
    std::shared_ptr<ui::View> marqueeView_;
};

}  // namespace room
