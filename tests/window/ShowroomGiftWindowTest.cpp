// Rooms left in the window while a gift animation plays: each room's engine
// goes with the room, whatever point the gift had reached, and nothing of it
// piles up from room to room. The sanitizer build runs this with its leak
// check on, so whatever escapes the count shows at the process's end too.

#include <gtest/gtest.h>

#include <memory>

#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "client/Tour.h"
#include "engine/GxDirector.h"
#include "engine/GxObject.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxApplication.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "tests/client/ClientLaunch.h"
#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tests/window/ClientWindowTest.h"
#include "tools/demo-service/DemoStack.h"

namespace {

class ShowroomGiftWindow : public ClientWindowTest {
  protected:
    // A sanitized build takes its time over a room with a gift.
    bool RunUntil(const std::function<bool()>& cond, double seconds = 30) {
        return ClientWindowTest::RunUntil(cond, seconds);
    }
};

TEST_F(ShowroomGiftWindow, RoomsLeftDuringGiftsLeaveNoEngineBehind) {
    client::Tour tour(app_, {"", 1, 20});
    ASSERT_EQ(tour.run({"hall"}), 0) << tour.failure();
    const unsigned long before = gx::GxObject::liveObjectCount();
    // Left as soon as the engine is up (its scene not yet drawn), after its
    // first frames, and well into the animation.
    const double leaveAfter[] = {0, 0.1, 1.0};
    for (double seconds : leaveAfter) {
        SCOPED_TRACE("left " + std::to_string(seconds) + " s into the gift");
        RUXORoomsViewController* hall = Hall();
        ASSERT_NE(hall, nullptr);
        ASSERT_TRUE(RunUntil([&] { return !hall->arrOfRoomList.empty(); }));
        hall->onRoomObjClicked(hall->arrOfRoomList.at(0));
        ASSERT_TRUE(RunUntil([&] { return Room() != nullptr; }));
        room::RUXOVideoChatViewController* room = Room();
        bool left = false;
        ASSERT_TRUE(RunUntil([&] {
            if (!gx::GxApplication::sharedApplication()) return false;
            // At once: the back button in the same turn the gift came up.
            if (seconds == 0) room->onBack(nullptr), left = true;
            return true;
        })) << "no gift animation started";
        if (!left) {
            plat::RunLoop::Main().RunFor(seconds);
            // A room still sliding in takes no touch: the back button is
            // reached once the slide has ended (the root screen slides the
            // view that holds the room's).
            auto sliding = [&] {
                for (ui::View* v = room->view(); v; v = v->superview())
                    if (v->isAnimating()) return true;
                return false;
            };
            ASSERT_TRUE(RunUntil([&] { return !sliding(); }));
            ASSERT_TRUE(gx::GxApplication::sharedApplication()) << "the gift ended before";
            x_->Key("Escape");  // the room's back button
        }
        ASSERT_TRUE(RunUntil([&] { return app_.viewController->videoChatVC == nullptr; }));
        EXPECT_FALSE(gx::GxApplication::sharedApplication());
        EXPECT_FALSE(gx::GxDirector::hasSharedDirector());
        EXPECT_EQ(gx::EAGLView::sharedEGLView(), nullptr);
        // The room's gift worker lets its player go on the main thread.
        RunUntil([&] { return gx::GxObject::liveObjectCount() == before; }, 10);
        EXPECT_EQ(gx::GxObject::liveObjectCount(), before);
    }
}

}  // namespace
