#pragma once
// The loudspeaker strip: one message at a time, turning up to the next every
// 5 seconds in an endless loop; a message wider than the strip slides
// sideways first. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "service/ListRecords.h"

namespace room {

class TextLineView;

class XiaoLaBaView : public ui::View, public ui::ScrollViewDelegate {
  public:
    static constexpr double kPageTurn = 5;
    static constexpr double kSlideDelay = 2;
    static constexpr double kSlideSpeed = 30;  // points a second
    static constexpr double kAfterSlide = 1;
    // The newest messages a list keeps (NewestEntries); older ones are
    // dropped.
    static constexpr size_t kMaxMessages = 50;

    using ui::View::View;
    ~XiaoLaBaView() override;

    // Makes the scroll view that fills the strip and pages vertically.
    void awakeFromNib();

    void setMsgArray(const std::vector<std::shared_ptr<service::XiaoLaBaInfo>>& list);
    const std::vector<std::shared_ptr<service::XiaoLaBaInfo>>& msgArray() const { return msgs_; }
    // A page of the strip's size holding the message's line, cut as every
    // sliding line is and drawn once.
    std::shared_ptr<ui::View> getLabelView(const service::XiaoLaBaInfo& info) const;
    // The line on a page, or none.
    TextLineView* pageLabel(int page) const;
    void animateLabel(int page);
    void scrollToNextPage();
    void scrollViewDidScroll(ui::ScrollView* scrollView) override;
    // Ends the strip for good: nothing pending, nothing shown.
    void onStop();

    // "HH:mm nickname(id)：content".
    static std::string LineText(const service::XiaoLaBaInfo& info);

    int curPageIndex = 0;
    int curLabelIndex = 0;
    ui::ScrollView* scrollView() const { return scroll_.get(); }

  private:
    void cancelPending();
    void showPage(int page);

    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<service::XiaoLaBaInfo>> msgs_;
    // Delayed turns and slides of an older list check this and stand down.
    unsigned generation_ = 0;
};

}  // namespace room
