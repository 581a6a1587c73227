#pragma once
// The tour's still screens shared by the headless and the window comparison:
// which tour pictures have golden references, and a scope that stills the
// live room (a fixed picture in the video area, the moving parts hidden) so
// screens over it can be compared.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "accounts/RUXOShareViewController.h"
#include "app/ActivityView.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegate.h"
#include "client/RoomScreenAdapter.h"
#include "client/Tour.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/RoomVideoView.h"
#include "room/views/LineViews.h"
#include "room/views/XiaoLaBaView.h"

namespace tourscreens {

// The steps taken: the pictures' values (balances, albums) follow from the
// steps before. The payment steps pay through the demo's own stand-ins for
// the store and the payment partner's page, which answer the same each time.
inline const std::vector<std::string> kSteps = {
    "patch",    "hall",   "rankings", "store",       "login", "deposit",  "unionpay",
    "tasks",    "followed", "card",   "album",       "portrait", "room",  "gift",
    "flying",   "loudspeaker", "share", "partners",  "leave", "settings"};

// Tour picture -> golden picture.
inline const std::map<std::string, std::string> kGoldens = {
    {"hall", "tour_hall"},
    {"rankings", "tour_rankings"},
    {"store-memberships", "tour_store_memberships"},
    {"store", "tour_store_cars"},
    {"login-dialog", "tour_login_dialog"},
    {"login", "tour_logged_in"},
    {"deposit-products", "tour_deposit_products"},
    {"deposit-reward", "tour_deposit_reward"},
    {"unionpay-amount", "tour_unionpay_amount"},
    {"unionpay-confirm", "tour_unionpay_confirm"},
    {"unionpay-page", "tour_unionpay_page"},
    {"tasks-list", "tour_tasks"},
    {"tasks-login-days", "tour_tasks_login_days"},
    {"tasks-collected", "tour_tasks_collected"},
    {"followed", "tour_followed"},
    {"card-album", "tour_card"},
    {"card", "tour_card_property"},
    {"album-picker", "tour_album_picker"},
    {"portrait-editor", "tour_profile_editor"},
    {"room", "tour_room"},
    {"loudspeaker-dialog", "tour_loudspeaker_dialog"},
    {"share-panel", "tour_share_panel"},
    {"share-wechat", "tour_share_wechat"},
    {"share-message", "tour_message_composer"},
    {"authorise-qzone", "tour_authorise_qzone"},
    {"authorise-weibo", "tour_authorise_weibo"},
    {"share-dialog-qzone", "tour_share_dialog_qzone"},
    {"share-dialog-weibo", "tour_share_dialog_weibo"},
    {"leave", "tour_hall_logged_in"},
    {"settings-menu", "tour_settings"},
    {"bind-accounts", "tour_bind_accounts"},
};

// Image views showing a level icon (36 x 15 performer, 40 x 16 rich) in
// another size, which stretches its number and symbol.
inline std::vector<std::string> StretchedLevelIcons(ui::View* root) {
    std::vector<std::string> found;
    std::function<void(ui::View*)> walk = [&](ui::View* v) {
        if (!v || v->isHidden()) return;
        if (auto* iv = dynamic_cast<ui::ImageView*>(v); iv && iv->image()) {
            const auto icon = iv->image()->PointSize();
            const auto shown = iv->bounds().size;
            const bool level = (icon.width == 36 && icon.height == 15) ||
                               (icon.width == 40 && icon.height == 16);
            if (level && iv->contentMode() == ui::ContentMode::ScaleToFill &&
                (shown.width != icon.width || shown.height != icon.height))
                found.push_back(std::to_string(int(icon.width)) + "x" +
                                std::to_string(int(icon.height)) + " icon shown " +
                                std::to_string(shown.width) + "x" + std::to_string(shown.height) +
                                " at " + std::to_string(v->convertPointToView({0, 0}, nullptr).x) +
                                "," + std::to_string(v->convertPointToView({0, 0}, nullptr).y));
        }
        for (auto& sub : v->subviews()) walk(sub.get());
    };
    walk(root);
    return found;
}

inline const std::string* GoldenOf(const std::string& picture) {
    auto it = kGoldens.find(picture);
    return it == kGoldens.end() ? nullptr : &it->second;
}

// Takes the tour's steps and hands each picture that has a golden to `check`
// as it is taken; a golden picture the tour never took is a failure.
inline void CheckTourGoldens(
    RUXOAppDelegate& app,
    const std::function<void(const std::string& picture, const std::string& golden)>& check) {
    client::Tour tour(app, {"", 1, 30});
    std::set<std::string> seen;
    tour.setObserver([&](const std::string& picture) {
        const std::string* golden = GoldenOf(picture);
        if (!golden) return;
        seen.insert(picture);
        check(picture, *golden);
    });
    ASSERT_EQ(tour.run(kSteps), 0) << tour.failure();
    for (const auto& [picture, golden] : kGoldens)
        EXPECT_TRUE(seen.count(picture)) << "the tour took no picture \"" << picture << "\"";
}

// Eight vertical colour bars in place of the stream's picture.
inline gfx::ImagePtr ColourBars(int w, int h) {
    static const uint8_t kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                        {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                        {16, 16, 235},   {16, 16, 16}};
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = kBars[x * 8 / w];
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return gfx::Image::Create(w, h, std::move(px));
}

// While it lives, the open room (if any) shows a fixed picture and hides what
// moves by time: the marquee, the loudspeaker strip, flying lines, gift
// animations and the chat pages, whose lines arrive as they come; also the
// share dialog's snapshot of the moving room and toasts on their way out.
// The hall's promotion strip, which steps on by the clock, shows its first
// picture.
class StillRoom {
  public:
    explicit StillRoom(RUXOAppDelegate& app) {
        std::function<void(ui::View*)> walk = [&](ui::View* v) {
            for (auto& s : v->subviews()) {
                if (s->tag() == ToastView::kTag) hide(s.get());
                if (auto* strip = dynamic_cast<ActivityView*>(s.get())) holdFirstPicture(strip);
                walk(s.get());
            }
        };
        if (app.window()) walk(app.window());
        for (ui::ViewController* vc = app.viewController.get(); vc;
             vc = vc->presentedViewController())
            hideSnapshot(vc);
        auto* root = app.viewController.get();
        auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
        room::RUXOVideoChatViewController* r = adapter ? adapter->room() : nullptr;
        if (!r) return;
        for (ui::ViewController* vc = r; vc; vc = vc->presentedViewController()) hideSnapshot(vc);
        if (r->videoView) {
            video_ = r->videoView.get();
            picture_ = video_->image();
            video_->setImage(ColourBars(320, 240));
        }
        if (r->marqueeViewParent)
            for (auto& v : r->marqueeViewParent->subviews()) hide(v.get());
        for (ui::View* v : {static_cast<ui::View*>(r->labaView.get()),
                            static_cast<ui::View*>(r->chatWebView.get()),
                            static_cast<ui::View*>(r->chatPrivateWebView.get()),
                            static_cast<ui::View*>(r->giftBgView.get()),
                            static_cast<ui::View*>(r->giftStarImageView.get())})
            hide(v);
        if (r->rightRoom)
            for (auto& v : r->rightRoom->subviews())
                if (dynamic_cast<room::MovingFlyMsgView*>(v.get())) hide(v.get());
    }
    ~StillRoom() {
        for (ui::View* v : hidden_) v->setHidden(false);
        for (auto& [strip, offset] : strips_) strip->scrollView->setContentOffset(offset, false);
        if (video_) video_->setImage(picture_);
    }
    StillRoom(const StillRoom&) = delete;
    StillRoom& operator=(const StillRoom&) = delete;

  private:
    void hideSnapshot(ui::ViewController* vc) {
        if (auto* nav = dynamic_cast<ui::NavigationController*>(vc))
            for (auto& inner : nav->viewControllers()) hideSnapshot(inner.get());
        if (auto* share = dynamic_cast<RUXOShareViewController*>(vc))
            hide(share->_thumbImageView.get());
    }
    void holdFirstPicture(ActivityView* strip) {
        if (!strip->scrollView) return;
        strips_.emplace_back(strip, strip->scrollView->contentOffset());
        // Two pictures or more stand between copies of the last and the first.
        const double first = strip->numberOfPages >= 2 ? strip->bounds().size.height : 0;
        strip->scrollView->setContentOffset({0, first}, false);
    }
    void hide(ui::View* v) {
        if (!v || v->isHidden()) return;
        v->setHidden(true);
        hidden_.push_back(v);
    }
    ui::ImageView* video_ = nullptr;
    gfx::ImagePtr picture_;
    std::vector<ui::View*> hidden_;
    std::vector<std::pair<ActivityView*, ui::Point>> strips_;
};

}  // namespace tourscreens
