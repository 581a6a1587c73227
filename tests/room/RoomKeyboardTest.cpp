// The message bar and the emoticon panel follow the keyboard that the message
// field calls up, from the moment the room has appeared until it disappears.

#include "RoomScreenSupport.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Transitions.h"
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
    // Out of the window it has not appeared yet; it appears as its view comes in.
    screen->view()->removeFromSuperview();
    auto comeIn = [&] { root->view()->addSubview(screen->viewPtr()); };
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
        {"room appears", comeIn, Want::Rest},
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
        {"room disappears", [&] { screen->view()->removeFromSuperview(); }, Want::Rest},
        {"room appears again", comeIn, Want::Rest},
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
    MakeScreen();  // in the window: it has appeared
    EXPECT_EQ(sina->delegate, &sharing);
    screen->view()->removeFromSuperview();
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

// Covered by a full-screen screen it presented (the share panel's text
// message composer), the room's view leaves the window: the room stops
// following the keyboard, but its video and its room go on (a new media
// address still plays, the socket stays, nothing is freed), and once the
// screen leaves it is back in its place, following the keyboard again.
TEST_F(RoomScreenTest, ACoveredRoomKeepsItsVideoAndItsRoom) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    auto& field = *screen->msgTextField;
    auto& bar = *screen->viewMsgPanel;
    const ui::Rect barRest = bar.frame();
    const int index = screen->view()->indexInSuperview();
    const ui::Rect frame = screen->view()->frame();
    const size_t played = player.size();

    auto cover = std::make_shared<ui::ViewController>();
    ASSERT_TRUE(screen->presentViewController(cover, true));
    ASSERT_TRUE(ui::SettleMotion());
    EXPECT_EQ(screen->view()->window(), nullptr);
    EXPECT_EQ(screen->appearance(), ui::ViewController::Appearance::Disappeared);
    field.becomeFirstResponder();
    EXPECT_EQ(bar.frame(), barRest) << "the keyboard is the cover's";
    field.resignFirstResponder();
    ui::Application::sharedApplication().simulateMemoryWarning();
    EXPECT_TRUE(screen->isViewLoaded());
    Stream("rtmp://media.example/live/88b");
    EXPECT_EQ(player.size(), played + 1);
    EXPECT_EQ(player.back(), "play rtmp://media.example/live/88b");

    screen->dismissViewControllerAnimated(true);
    ASSERT_TRUE(ui::SettleMotion());
    EXPECT_EQ(screen->view()->superview(), root->view());
    EXPECT_EQ(screen->view()->indexInSuperview(), index);
    EXPECT_EQ(screen->view()->frame(), frame);
    EXPECT_EQ(screen->appearance(), ui::ViewController::Appearance::Appeared);
    field.becomeFirstResponder();
    EXPECT_LT(bar.frame().origin.y, barRest.origin.y);
    field.resignFirstResponder();
    // Still the one room on the one socket.
    EXPECT_EQ(std::count(player.begin(), player.end(), "stop"), 0);
    screen->msgTextField->setText("back");
    screen->onSendMsgBtnClicked(nullptr);
    EXPECT_TRUE(WaitFrame(
        R"({"MsgTag":10010209,"dUserId":-1,"chatType":0,"contentType":1,"content":"back"})"));
    EXPECT_EQ(chat.AcceptedCount(), 1u);
}

// The kick question over the message field being edited holds the keyboard:
// Return does not send the line beneath it, and once the question has gone
// the field sends again without a tap.
TEST_F(RoomScreenTest, AnAlertOverTheMessageFieldKeepsItsKeys) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    auto& field = *screen->msgTextField;
    ASSERT_TRUE(field.becomeFirstResponder());
    field.setText("hi");
    auto chatLines = [&] {
        size_t n = 0;
        for (const auto& f : chat.Received())
            n += f.find("\"MsgTag\":10010209") != std::string::npos;
        return n;
    };
    screen->onAudienceKickBtnClickedAndName(9, "Bo");
    auto question = WaitAlert();
    ASSERT_NE(question, nullptr);
    ui::SendTypedText(window.get(), "!");
    ui::SendEditingKey(window.get(), ui::EditingKey::Return);
    EXPECT_EQ(field.text(), "hi") << "the line stays unsent beneath the question";
    question->pressButtonAtIndex(question->cancelButtonIndex);
    ASSERT_TRUE(Pump([] { return !ui::AlertView::anyOnScreen(); }));
    ui::SendTypedText(window.get(), "!");
    ui::SendEditingKey(window.get(), ui::EditingKey::Return);
    EXPECT_TRUE(WaitFrame(
        R"({"MsgTag":10010209,"dUserId":-1,"chatType":0,"contentType":1,"content":"hi!"})"));
    EXPECT_EQ(chatLines(), 1u);
}
