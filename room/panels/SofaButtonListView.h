#pragma once
// The room's four sofa seats: each shows its holder's avatar and name; a tap
// on a seat goes to the delegate with the seat's position.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace room {

class SofaButtonView : public ui::View {
  public:
    using ui::View::View;
    void setTapGestureTargetSelector(std::function<void(ui::GestureRecognizer*)> action);
    // Both nil also hides the avatar and the name.
    void setUserNameWithUserImage(const std::optional<std::string>& name, gfx::ImagePtr image);
    void setUserNameWithUserImageURLAndPlaceHolderImage(const std::optional<std::string>& name,
                                                        const std::optional<std::string>& url,
                                                        const std::string& placeholder);
    std::shared_ptr<ui::ImageView> userImageView;
    std::shared_ptr<ui::Label> userNameLabel;
};

class SofaButtonListView;

class SofaButtonListViewDelegate {
  public:
    virtual ~SofaButtonListViewDelegate() = default;
    virtual void onGetSofaButtonClickedAtPosition(SofaButtonView* seat, int position) = 0;
};

class SofaButtonListView : public ui::View {
  public:
    static constexpr int kSeats = 4;
    static constexpr int kFirstSeatTag = 1011;
    using ui::View::View;

    void setupSofaButtons();
    SofaButtonView* sofaButtonAtPosition(int position) const;
    void onSofaButtonClicked(ui::GestureRecognizer* tap);
    SofaButtonListViewDelegate* delegate = nullptr;  // not owned

  private:
    std::optional<std::vector<std::shared_ptr<SofaButtonView>>> _sofaBtArray;
};

}  // namespace room
