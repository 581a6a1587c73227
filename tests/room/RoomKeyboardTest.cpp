// The message bar and the emoticon panel follow the keyboard that the message
// field calls up, from the moment the room has appeared until it disappears.

#include "RoomScreenSupport.h"
#include "platform/ui/TextInput.h"
#include "service/LoginUserInfoMgr.h"

using roomtest::RoomScreenTest;

namespace {

std::string Show(const ui::Rect& r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
}

}  // namespace

TEST_F(RoomScreenTest, MessageBarRisesWithTheKeyboardWhileTheRoomIsShown) {
    LogIn(1001, "tok");  // a guest gets the login prompt instead of the keyboard
    MakeScreen();
    auto& field = *screen->msgTextField;
    auto& bar = *screen->viewMsgPanel;
    auto& emoticons = *screen->emotionPanelContainer;
    ui::Rect barRest = bar.frame(), emoticonsRest = emoticons.frame();
    ASSERT_GT(barRest.size.height, 0);
    // The keyboard covers the bottom of the landscape window; the bar keeps a
    // small overlap with its top edge.
    const double lift = ui::KeyboardFrame().size.height - 8;

    enum class Want { Rest, Raised, Unmoved };
    struct Step {
        const char* what;
        std::function<void()> act;
        Want want;
    };
    const Step steps[] = {
        {"focus before the room appeared", [&] { field.becomeFirstResponder(); }, Want::Unmoved},
        {"keyboard away before the room appeared", [&] { field.resignFirstResponder(); },
         Want::Unmoved},
        {"room appears", [&] { screen->viewDidAppear(false); }, Want::Rest},
        {"focus the message field", [&] { field.becomeFirstResponder(); }, Want::Raised},
        {"keyboard away", [&] { field.resignFirstResponder(); }, Want::Rest},
        // The resting frames are taken anew at each appearance.
        {"room laid out anew and appears again",
         [&] {
             barRest.origin.y -= 20;
             emoticonsRest.origin.y -= 20;
             bar.setFrame(barRest);
             emoticons.setFrame(emoticonsRest);
             screen->viewDidAppear(false);
         },
         Want::Rest},
        {"focus after the second appearance", [&] { field.becomeFirstResponder(); }, Want::Raised},
        {"keyboard away after the second appearance", [&] { field.resignFirstResponder(); },
         Want::Rest},
        {"focus before the room disappears", [&] { field.becomeFirstResponder(); }, Want::Raised},
        // Covered or left with the keyboard up: the keyboard goes with the
        // bar still following it.
        {"room disappears", [&] { screen->viewWillDisappear(false); }, Want::Rest},
        {"room appears again", [&] { screen->viewDidAppear(false); }, Want::Rest},
        {"keyboard again", [&] { field.becomeFirstResponder(); }, Want::Raised},
        {"room disappears again", [&] { screen->viewWillDisappear(false); }, Want::Rest},
        {"focus after the room disappeared", [&] { field.becomeFirstResponder(); }, Want::Rest},
        {"keyboard away after the room disappeared", [&] { field.resignFirstResponder(); },
         Want::Rest},
    };
    for (const Step& s : steps) {
        const ui::Rect barBefore = bar.frame(), emoticonsBefore = emoticons.frame();
        s.act();
        ui::Rect barWant = barBefore, emoticonsWant = emoticonsBefore;
        if (s.want != Want::Unmoved) {
            barWant = barRest;
            emoticonsWant = emoticonsRest;
        }
        if (s.want == Want::Raised) {
            barWant.origin.y -= lift;
            emoticonsWant.origin.y -= lift;
        }
        EXPECT_EQ(Show(bar.frame()), Show(barWant)) << s.what;
        EXPECT_EQ(Show(emoticons.frame()), Show(emoticonsWant)) << s.what;
    }
}

TEST_F(RoomScreenTest, DisappearingLeavesThePartnersWithoutADelegate) {
    struct Partner : service::OtherPlatformAuth {
        service::OtherPlatformAuthDelegate* delegate = nullptr;
        void setDelegate(service::OtherPlatformAuthDelegate* d) override { delegate = d; }
        void unAuthorize() override {}
    };
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    auto sina = std::make_shared<Partner>(), qq = std::make_shared<Partner>();
    session.setPartnerFactory(service::PartnerKind::SinaWeibo, [sina] { return sina; });
    session.setPartnerFactory(service::PartnerKind::Tencent, [qq] { return qq; });
    service::OtherPlatformAuthDelegate sharing;
    session.prepareSinaWeibo(&sharing);
    session.prepareTencent(&sharing);
    MakeScreen();
    screen->viewDidAppear(false);
    EXPECT_EQ(sina->delegate, &sharing);
    screen->viewWillDisappear(false);
    EXPECT_EQ(sina->delegate, nullptr);
    EXPECT_EQ(qq->delegate, nullptr);
    // Another screen takes them before the room is let go: they stay its.
    service::OtherPlatformAuthDelegate binding;
    session.prepareSinaWeibo(&binding);
    session.prepareTencent(&binding);
    screen->viewPtr()->removeFromSuperview();
    screen.reset();
    EXPECT_EQ(sina->delegate, &binding);
    EXPECT_EQ(qq->delegate, &binding);
}
