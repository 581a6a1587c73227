/*
 * Plays a user on the running app: it presses the app's own controls, turns the main loop until
 * the effect shows, and records each screen. run() takes the steps from one ordered table and
 * stops at the first failure; step() numbers them, runs the body, takes the closing picture and
 * prints the result. Bodies return success and put their findings or the reason of a failure in
 * `detail`. They share the app's state rather than passing values on: the login, the open profile
 * card and the open room are left in place for the steps that follow.
 */
#include "client/Tour.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>

#include "accounts/BindAccountViewController.h"
#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXOMySettingViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "accounts/RUXOShareViewController.h"
#include "app/DialogNavigationController.h"
#include "app/LeftMenuViewController.h"
#include "app/Overlays.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXOMyFocusViewController.h"
#include "app/RUXORanksViewController.h"
#include "app/RUXORoomsViewController.h"
#include "app/ScriptPatch.h"
#include "app/WebAuthorizeView.h"
#include "client/GiftPlayers.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/partners/MessageComposer.h"
#include "platform/partners/UPPay.h"
#include "platform/storekit/StoreKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"
#include "room/GiftButton.h"
#include "room/views/LineViews.h"
#include "service/LoginUserInfoMgr.h"
#include "service/StoreRequests.h"
#include "store/FirstRechargeManager.h"
#include "store/RUXODepositSuccessViewController.h"
#include "store/RUXODepositViewController.h"
#include "store/RUXOIAPViewController.h"
#include "store/RUXOStoreViewController.h"
#include "store/StoreHelpers.h"
#include "store/TaskListViewController.h"

namespace client {

namespace {

// Texts of the toasts and alerts on screen, to say why a step did not end.
std::string VisibleMessages(ui::View* root) {
    // Gives for example: alert "Title: message"; toast "Saved". The share step searches this text
    // for the toast part, so its wording and quotes are relied on there as well as in failure
    // messages.
    std::string out;
    if (auto alert = ui::AlertView::topAlert())
        out += "alert \"" + alert->title + (alert->message.empty() ? "" : ": " + alert->message) +
               "\"";
    // A std::function, because the lambda calls itself by name. A hidden view is skipped together
    // with everything beneath it, so a message inside a hidden panel is not reported.
    std::function<void(ui::View*)> walk = [&](ui::View* v) {
        for (auto& s : v->subviews()) {
            if (s->isHidden()) continue;
            if (auto* h = dynamic_cast<ui::ProgressHUD*>(s.get()); h && h->tag() == ToastView::kTag)
                out += (out.empty() ? "" : "; ") + std::string("toast \"") + h->detailsLabelText +
                       "\"";
            if (auto* l = dynamic_cast<ui::Label*>(s.get());
                l && l->tag() == RUXOBaseViewController::kErrorLabelTag)
                out += (out.empty() ? "" : "; ") + std::string("screen says \"") + l->text() + "\"";
            walk(s.get());
        }
    };
    if (root) walk(root);
    return out;
}

// The root screen's tab of that title, or null when the root, its manager or a screen of type T is
// missing. Callers ask again on each look instead of keeping the pointer, so a tab that appears
// during a wait is found.
template <class T>
T* Tab(RUXOViewController* root, const char* title) {
    return root && root->ruxoVCMgr ? dynamic_cast<T*>(root->ruxoVCMgr->getSubViewController(title))
                                   : nullptr;
}

// Visible hall tiles, and those of them showing their own picture (not the placeholder).
std::pair<int, int> HallPictures(RUXORoomsViewController* hall) {
    int shown = 0, loaded = 0;
    if (!hall || !hall->_mainTableView) return {0, 0};
    // Pictures are compared as pointers below, not by content, so a tile counts as loaded once it
    // holds any other image object than the one ImageNamed gives here.
    const auto placeholder = gfx::ImageNamed("bg-1");
    for (auto* cell : hall->_mainTableView->visibleCells())
        if (auto* row = dynamic_cast<RoomTableViewCell*>(cell))
            for (auto& tile : row->tiles) {
                if (tile->isHidden() || !tile->headImageView) continue;
                ++shown;
                const auto& image = tile->headImageView->image();
                if (image && image != placeholder) ++loaded;
            }
    return {shown, loaded};
}

// The first screen of type T presented over `vc` or inside what it presents.
template <class T>
T* FindPresented(ui::ViewController* vc) {
    // Each level is searched in the order screen, navigation stack, child screens, before going on
    // to what it presents, so the match nearest to `vc` wins. The stack and the children are
    // looked at one level deep. A null `vc` gives null.
    for (; vc; vc = vc->presentedViewController()) {
        if (auto* t = dynamic_cast<T*>(vc)) return t;
        if (auto* nav = dynamic_cast<ui::NavigationController*>(vc))
            for (auto& inner : nav->viewControllers())
                if (auto* t = dynamic_cast<T*>(inner.get())) return t;
        for (auto& child : vc->childViewControllers())
            if (auto* t = dynamic_cast<T*>(child.get())) return t;
    }
    return nullptr;
}

// A missing control is passed over without a word; the steps notice it because the effect they
// check for next does not come.
void Tap(ui::Control* control) {
    if (control) control->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

// Gives -1 when there are no user details, which keeps that case apart from an account holding 0
// coins.
int64_t Balance() {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    return me ? me->money : -1;
}

}  // namespace

// Null when no room screen is up, when it is of another type, or before its view has been loaded,
// since the adapter makes the room in loadView.
room::RUXOVideoChatViewController* Tour::openRoom() const {
    auto* adapter = root() ? dynamic_cast<RoomScreenAdapter*>(root()->videoChatVC.get()) : nullptr;
    return adapter ? adapter->room() : nullptr;
}

Tour::Tour(RUXOAppDelegate& app, TourSettings settings)
    : app_(app), settings_(std::move(settings)) {}

RUXOViewController* Tour::root() const {
    return app_.viewController.get();
}

// With no callback set the tour cannot be cancelled; pause() tests the same member to choose how
// it waits.
bool Tour::cancelled() const {
    return cancelled_ && cancelled_();
}

// Turns the main loop, so answers, timers and animations go on while a step waits. A cancel ends
// RunUntil just as a met condition does, and the second test turns that into false. Cancel is
// asked first, so `cond` is not run on screens that may be going away. False therefore means
// timeout or cancel; step() tells the two apart.
bool Tour::waitFor(const std::function<bool()>& cond, double seconds) {
    return plat::RunLoop::Main().RunUntil([&] { return cancelled() || cond(); }, seconds) &&
           !cancelled();
}

void Tour::pause(double seconds) {
    if (!cancelled_) return plat::RunLoop::Main().RunFor(seconds);
    // Closing the window is work on the loop, so each wait ends with it.
    const double end = plat::Now() + seconds;
    while (!cancelled() && plat::Now() < end) plat::RunLoop::Main().RunOnce(end - plat::Now());
}

// Takes a picture under the current step's number. The observer is told even when no folder is
// set, in which case nothing is drawn or written and the result is true. False means that the
// picture could not be made or written, with the path in failure_.
bool Tour::shoot(const std::string& name) {
    // Screens that slide or fade, and dialogs that pop in, are taken where
    // they rest.
    if (!cancelled()) ui::SettleMotion(settings_.pictureTimeout);
    if (observer_) observer_(name);
    if (settings_.screenshots.empty()) return true;
    // All pictures of one step share its number: in a full run the store step leaves
    // 04-store-memberships.png and then 04-store.png. snprintf cuts a name too long for the buffer
    // instead of running past it.
    char file[96];
    std::snprintf(file, sizeof file, "%02d-%s.png", stepNumber_, name.c_str());
    auto path = std::filesystem::path(settings_.screenshots) / file;
    // A capture function, where one is set, replaces drawing the window's views.
    const gfx::ImagePtr picture = capture_ ? capture_() : ui::RenderView(app_.window());
    if (!picture || !picture->WritePNG(path.string())) {
        failure_ = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool Tour::step(const std::string& name, const std::function<bool(std::string&)>& body) {
    // Counted before the body runs, so pictures taken inside the body already carry this step's
    // number.
    ++stepNumber_;
    std::string detail;
    const bool done = body(detail);
    // Asked before `done`, because a cancelled wait makes the body return false and would
    // otherwise be reported as a failure of the app.
    if (cancelled()) {
        if (failure_.empty()) failure_ = name + ": cancelled";
        return false;
    }
    if (!done) {
        // A reason already recorded is kept, as it is the earlier one.
        if (failure_.empty()) failure_ = name + ": " + detail;
        // Read before the picture is taken: letting the screen come to rest takes time, and a
        // toast may be gone by then.
        const std::string seen = VisibleMessages(app_.window());
        if (!seen.empty()) failure_ += " (" + seen + ")";
        shoot(name);
        std::printf("%02d %-10s FAILED: %s\n", stepNumber_, name.c_str(), failure_.c_str());
        std::fflush(stdout);
        return false;
    }
    // The picture comes before the success line, so a step whose closing picture cannot be written
    // ends the run without being printed as done.
    if (!shoot(name)) return false;
    std::printf("%02d %-10s %s\n", stepNumber_, name.c_str(), detail.c_str());
    // Flushed after each step, so a reader on a pipe or a log file sees the progress while the
    // tour still runs.
    std::fflush(stdout);
    return true;
}

int Tour::run(const std::vector<std::string>& only) {
    if (!settings_.screenshots.empty()) {
        std::error_code ec;
        // An existing folder is no error here; missing parents are made too.
        std::filesystem::create_directories(settings_.screenshots, ec);
        if (ec) {
            failure_ = "cannot create " + settings_.screenshots + ": " + ec.message();
            return 1;
        }
    }
    using Body = bool (Tour::*)(std::string&);
    // The order matters. Login comes before the steps that need an account; card leaves the
    // profile open for album and portrait, and portrait closes it. Room leaves its screen open for
    // the gift, message and share steps until leave. Partners binds the accounts that settings
    // lists, and texts comes last because it judges every key asked for up to then.
    const std::pair<const char*, Body> steps[] = {
        {"patch", &Tour::patch},       {"hall", &Tour::hall},
        {"rankings", &Tour::rankings}, {"store", &Tour::store},
        {"login", &Tour::login},       {"deposit", &Tour::deposit},
        {"unionpay", &Tour::unionpay}, {"tasks", &Tour::tasks},
        {"followed", &Tour::followed}, {"card", &Tour::card},
        {"album", &Tour::album},       {"portrait", &Tour::portrait},
        {"room", &Tour::room},         {"gift", &Tour::gift},
        {"flying", &Tour::flying},     {"loudspeaker", &Tour::loudspeaker},
        {"share", &Tour::share},       {"partners", &Tour::partnerShares},
        {"leave", &Tour::leave},       {"settings", &Tour::settings},
        {"push", &Tour::push},         {"texts", &Tour::texts}};
    for (const auto& [name, body] : steps) {
        // An empty `only` runs everything. A skipped step takes no number, and the chosen ones
        // keep the table's order whatever order `only` has. Nothing is added for a step that needs
        // an earlier one: gift alone fails for want of a room.
        if (!only.empty() && std::find(only.begin(), only.end(), name) == only.end()) continue;
        // body is captured under a new name because C++17 lambdas cannot capture a structured
        // binding directly.
        if (!step(name, [this, body = body](std::string& detail) { return (this->*body)(detail); }))
            return 1;
    }
    return 0;
}

// What the script patch run at launch did: how it ended, its result and log.
bool Tour::patch(std::string& detail) {
    // This step reports and does not judge: it returns true however the scripts ended, so an error
    // in them shows in the printed line without stopping the tour.
    const plua::ScriptOutcome& outcome = ScriptPatch::lastOutcome();
    detail = std::string("scripts ") + plua::EndingName(outcome.ending);
    if (!outcome.result.empty()) detail += ", result \"" + outcome.result + "\"";
    if (!outcome.error.empty()) detail += ", " + outcome.error;
    // A limit of 0 leaves the processor time out of the report.
    if (outcome.cpuLimitSeconds > 0) {
        char cpu[64];
        std::snprintf(cpu, sizeof cpu, ", %.2f s of its %.0f s of processor time",
                      outcome.cpuSeconds, outcome.cpuLimitSeconds);
        detail += cpu;
    }
    for (const std::string& line : outcome.log) detail += "; printed \"" + line + "\"";
    return true;
}

bool Tour::hall(std::string& detail) {
    // Looked up anew on each call, so the waits below also cover the time until the tab exists.
    auto hall = [&] { return Tab<RUXORoomsViewController>(root(), "RUXORooms"); };
    if (!waitFor([&] { return hall() && !hall()->arrOfRoomList.empty(); },
                 settings_.pictureTimeout)) {
        detail = "no room list within " + std::to_string(int(settings_.pictureTimeout)) +
                 " s (service unreachable?)";
        return false;
    }
    // Without the test for shown > 0 a table that has no visible tiles yet would pass, as 0 of 0
    // are loaded.
    auto allLoaded = [&] {
        auto [shown, loaded] = HallPictures(hall());
        return shown > 0 && loaded == shown;
    };
    const bool loaded = waitFor(allLoaded, settings_.pictureTimeout);
    // Counted again after the wait, so a timeout still tells how far it got, such as "12 rooms
    // listed, 5 of 6 pictures loaded". That case fails the step.
    auto [shown, pictures] = HallPictures(hall());
    detail = std::to_string(hall()->arrOfRoomList.size()) + " rooms listed, " +
             std::to_string(pictures) + " of " + std::to_string(shown) + " pictures loaded";
    return loaded;
}

bool Tour::rankings(std::string& detail) {
    root()->setSelectionByIndex(1);
    auto ranks = [&] { return Tab<RUXORanksViewController>(root(), "RUXORanks"); };
    // Counts 0 while the tab or its table is missing, so one condition covers both a screen not
    // yet built and a list not yet filled.
    auto rows = [&] {
        auto* r = ranks();
        return r && r->rankingTableView ? r->rankingTableView->numberOfRowsInSection(0) : 0;
    };
    if (!waitFor([&] { return rows() > 0; }, settings_.pictureTimeout)) {
        detail = "the rankings stayed empty";
        return false;
    }
    // The result is ignored on purpose: a slow picture costs waiting time and may be absent from
    // the screenshot, but the step is about the rows.
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.5);
    detail = std::to_string(rows()) + " ranked rows";
    return true;
}

bool Tour::store(std::string& detail) {
    root()->setSelectionByIndex(3);
    auto store = [&] { return Tab<RUXOStoreViewController>(root(), "RUXOStore"); };
    if (!waitFor([&] { return store() && !store()->_arrVipTblData.empty(); },
                 settings_.pictureTimeout)) {
        detail = "the store listed nothing";
        return false;
    }
    pause(0.5);
    // The closing picture of the step shows the cars page, so the memberships page needs one of
    // its own before the switch.
    shoot("store-memberships");
    // The cars page, with its pictures.
    store()->btShowCARS->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // The car list is awaited separately, since it may still be empty after the button has
    // switched the page.
    if (!waitFor([&] { return !store()->BuyCararrOfList.empty(); }, settings_.pictureTimeout)) {
        detail = "the store listed no cars";
        return false;
    }
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.3);
    detail = std::to_string(store()->_arrVipTblData.size()) + " membership rows, " +
             std::to_string(store()->BuyCararrOfList.size()) + " cars";
    return true;
}

bool Tour::login(std::string& detail) {
    root()->showLoginDialog();
    // The dialog may hang from the root screen or from the left menu, so both chains are searched,
    // the root's first.
    auto dialog = [&]() -> RUXOLoginViewController* {
        if (auto* d = FindPresented<RUXOLoginViewController>(root())) return d;
        return FindPresented<RUXOLoginViewController>(root()->leftMenuVC.get());
    };
    if (!waitFor([&] { return dialog() != nullptr; }, 5)) {
        detail = "the login dialog did not open";
        return false;
    }
    // The pointer is used up to the tap and not after it, since a login closes the dialog; later
    // looks go through dialog() again.
    auto* d = dialog();
    d->nicknameLabel->setText("demo");
    d->pswordLabel->setText("demo");
    shoot("login-dialog");
    d->loginButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    // Success is judged by the session, not by the dialog. The wait for the dialog to go, further
    // down, is for the picture and does not decide the result.
    if (!waitFor([&] { return session.isUserLogined(); }, settings_.pictureTimeout)) {
        detail = "the demo account did not log in";
        return false;
    }
    waitFor([&] { return dialog() == nullptr; }, 5);
    pause(0.5);
    auto me = session.userDetailInfo();
    detail = "logged in as " + (me && me->nickname ? *me->nickname : std::string("?"));
    return true;
}

bool Tour::followed(std::string& detail) {
    root()->setSelectionByIndex(2);
    auto focus = [&] { return Tab<RUXOMyFocusViewController>(root(), "RUXOMyFocus"); };
    // An account that follows nobody looks the same as a list that never came, so the account
    // toured must follow at least one performer.
    if (!waitFor([&] { return focus() && !focus()->_AttionentlistArr.empty(); },
                 settings_.pictureTimeout)) {
        detail = "no followed performers listed";
        return false;
    }
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.5);
    detail = std::to_string(focus()->_AttionentlistArr.size()) + " followed performers";
    return true;
}

namespace {

// The strip's button of a row, as shown.
ui::Button* AlbumButton(RUXONewNameCardViewController& card, int row) {
    // Laid out first, because visibleCells depends on the table's layout, which may be out of date
    // after a change of the album. Buttons carry their row as tag; null means that the row is not
    // visible or its tagged view is no button.
    card.photoTableView->layoutIfNeeded();
    for (auto* cell : card.photoTableView->visibleCells())
        for (auto& v : cell->contentView()->subviews())
            if (v->tag() == row) return dynamic_cast<ui::Button*>(v.get());
    return nullptr;
}

size_t AlbumSize(RUXONewNameCardViewController& card) {
    // A list that has not arrived counts as an empty album.
    return card.userInfo->photoList ? card.userInfo->photoList->size() : 0;
}

}  // namespace

RUXONewNameCardViewController* Tour::ownCard() const {
    // The card is presented from the left menu, not from the root's own chain. Null when it is
    // closed, which album and portrait report as a failure of their own.
    return root() ? FindPresented<RUXONewNameCardViewController>(root()->leftMenuVC.get())
                  : nullptr;
}

// The own profile card from the left menu's user panel: the album strip, then
// the property area further down.
bool Tour::card(std::string& detail) {
    root()->leftMenuVC->onUserInfoClicked();
    if (!waitFor(
            [&] {
                auto* c = ownCard();
                // Filled in means a user id and at least one car, so the account toured must own a
                // car; with none this wait runs to its timeout.
                return c && c->userInfo->userId != 0 && !c->carsArray.empty();
            },
            settings_.pictureTimeout)) {
        detail = "the own card did not fill in";
        return false;
    }
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.3);
    auto* c = ownCard();
    shoot("card-album");
    // Scrolls so that the property area ends 20 points above the lower edge. With the area ending
    // at 900 and a visible height of 600 the offset is 320; with it ending at 500 the sum is -80,
    // and max keeps the page at 0.
    const ui::Rect area = c->provertyView->frame();
    c->scrollView->setContentOffset(
        {0, std::max(0.0, area.MaxY() + 20 - c->scrollView->bounds().size.height)});
    pause(0.3);
    detail = std::to_string(AlbumSize(*c)) + " photos, " + std::to_string(c->propsArray.size()) +
             " props, " + std::to_string(c->carsArray.size()) + " cars, " +
             std::to_string(c->luckyIdsArray.size()) + " premium numbers";
    return true;
}

// Adds a photo from the picker's library to the album.
bool Tour::album(std::string& detail) {
    auto* c = ownCard();
    if (!c) {
        detail = "the own card is not open";
        return false;
    }
    // The card step leaves the page scrolled down; the album strip is brought back into view
    // before its button is used.
    c->scrollView->setContentOffset({0, 0});
    const size_t before = AlbumSize(*c);
    // The add button follows the photos, so its tag equals their number: with 3 photos the tags 0
    // to 2 are pictures and 3 adds one. If it is not found, nothing is tapped and the check of the
    // sheet below fails.
    Tap(AlbumButton(*c, int(before)));
    if (!c->photoSheet || !c->photoSheet->isVisible()) {
        detail = "the add cell opened no sheet";
        return false;
    }
    c->photoSheet->pressButtonAtIndex(0);
    // The library is tested for being empty before the first photo is picked by index.
    if (!c->photoPick._popover || !c->photoPick.picker ||
        c->photoPick.picker->photoPaths().empty()) {
        detail = "the picker shows no photo library";
        return false;
    }
    pause(0.3);
    shoot("album-picker");
    c->photoPick.picker->pickPhotoAtIndex(0);
    // Both signs are needed: the upload view has gone and the album holds exactly one photo more.
    // `before` was taken ahead of the tap, so the photo added here is what makes the difference.
    if (!waitFor([&] { return !c->uploadView && AlbumSize(*c) == before + 1; },
                 settings_.pictureTimeout)) {
        detail = "the photo was not added";
        return false;
    }
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.5);
    detail = "album " + std::to_string(before) + " -> " + std::to_string(AlbumSize(*c)) + " photos";
    return true;
}

// A new portrait through the own-profile editor; the dialog closes after it.
bool Tour::portrait(std::string& detail) {
    auto* c = ownCard();
    if (!c) {
        detail = "the own card is not open";
        return false;
    }
    Tap(c->editInfoBtn.get());
    // Looked for without a wait, so the editor has to be on the navigation stack by the time the
    // tap returns.
    auto* editor = dynamic_cast<RUXOMySettingViewController*>(
        c->navigationController() ? c->navigationController()->topViewController() : nullptr);
    if (!editor) {
        detail = "the profile editor did not open";
        return false;
    }
    // A copy, not a reference, since the upload changes this very field and the wait below
    // compares the two.
    const auto before = editor->myInfo->portrait_path_128;
    Tap(editor->bgButton.get());
    if (!editor->photoSheet) {
        detail = "the portrait row opened no sheet";
        return false;
    }
    editor->photoSheet->pressButtonAtIndex(0);
    // Two photos are required because the second one, index 1, is picked; the album step took
    // index 0.
    if (!editor->photoPick.picker || editor->photoPick.picker->photoPaths().size() < 2) {
        detail = "the picker shows no photo library";
        return false;
    }
    editor->photoPick.picker->pickPhotoAtIndex(1);
    if (!waitFor([&] { return !editor->uploadView && editor->myInfo->portrait_path_128 != before; },
                 settings_.pictureTimeout)) {
        detail = "the portrait did not change";
        return false;
    }
    waitFor([] { return ui::PendingRemoteImages() == 0; }, settings_.pictureTimeout);
    pause(0.5);
    shoot("portrait-editor");
    // Read before the dialog is dismissed, as the editor goes away with it.
    detail = "portrait now " + editor->myInfo->portrait_path_128.value_or("?");
    root()->leftMenuVC->dismissViewControllerAnimated(false);
    pause(0.3);
    return true;
}

bool Tour::room(std::string& detail) {
    root()->setSelectionByIndex(0);
    auto* hall = Tab<RUXORoomsViewController>(root(), "RUXORooms");
    // Shared ownership keeps the chosen entry alive through the waits below, during which the hall
    // may replace its list.
    std::shared_ptr<service::UserRoomInfo> chosen;
    // Both arms of the choice have the list's type, so the loop walks a copy, which is empty when
    // there is no hall.
    for (auto& r : hall ? hall->arrOfRoomList : decltype(hall->arrOfRoomList){})
        if (r && r->isLive()) {
            chosen = r;
            break;
        }
    if (!chosen) {
        detail = "no live room in the hall";
        return false;
    }
    root()->showVideoChatViewController(*chosen);
    auto* adapter = dynamic_cast<RoomScreenAdapter*>(root()->videoChatVC.get());
    auto* room = adapter ? adapter->room() : nullptr;
    if (!room) {
        detail = "the room screen did not open";
        return false;
    }
    // The first picture, unless the room gives up first and says so.
    if (!waitFor(
            [&] {
                // An alert ends the wait early, so a room that gives up is reported at once
                // instead of after the full timeout. The second look at topAlert then turns that
                // early end into a failure.
                return (room->videoView && room->videoView->framesShown() > 0) ||
                       ui::AlertView::topAlert() != nullptr;
            },
            settings_.pictureTimeout) ||
        ui::AlertView::topAlert()) {
        detail = "no picture within " + std::to_string(int(settings_.pictureTimeout)) + " s";
        return false;
    }
    // Two captures of the video area must differ: the stream moves.
    auto first = ui::RenderView(room->videoView.get());
    // The room time is counted from the first picture, not from the opening, so a slow start does
    // not shorten it.
    const double deadline = plat::Now() + settings_.roomSeconds;
    auto left = [&] { return deadline - plat::Now(); };
    // At most one second passes between the captures, and half the stay when that is shorter: a
    // stay of 1 s gives 0.5 s, one of 10 s gives 1 s.
    pause(std::min(1.0, settings_.roomSeconds / 2));
    auto second = ui::RenderView(room->videoView.get());
    // A capture that could not be made counts as not moving. The comparison covers every pixel, so
    // one changed value is enough.
    const bool moving = first && second && first->RGBA() != second->RGBA();
    // Chat lines and a gift animation that runs to its end through the gift player.
    auto chatLines = [&] {
        // Counts the scripts run in the chat page and takes them as a sign of arriving lines; the
        // text itself is not read.
        return room->chatWebView ? room->chatWebView->evaluatedScriptCount() : uint64_t(0);
    };
    // Even a short stay gives the chat and the gifts the full picture timeout: with 3 s of room
    // time left and a timeout of 20 s the wait may last 20 s. Its result is not used here, because
    // the checks at the end say which of the two was missing.
    waitFor([&] { return chatLines() >= 2 && giftPlayCounts().played >= 1; },
            std::max(left(), settings_.pictureTimeout));
    shoot("room");
    // Whatever remains of the stay is spent in the room; after a long wait nothing may be left.
    if (left() > 0) pause(left());
    // The audience tab selected: its title shows under its icon.
    if (room->_leftButtonMgr) {
        room->_leftButtonMgr->selectAudienceButton();
        pause(0.5);
        shoot("room-audience");
        // The selection is undone so that the steps that follow find the room as it was.
        room->_leftButtonMgr->unselectAnyButton();
        pause(0.5);
    }
    const auto counts = giftPlayCounts();
    detail = "room " + std::to_string(chosen->roomId) + ": " +
             std::to_string(room->videoView->framesShown()) + " pictures, " +
             std::to_string(chatLines()) + " chat updates, " + std::to_string(counts.started) +
             " gift animations started, " + std::to_string(counts.played) + " ended";
    // The verdicts come after the pictures and the counts, so a failed step still has both to
    // show. The first thing missing is the one named.
    if (!moving) {
        detail += "; the video area did not change";
        return false;
    }
    if (chatLines() < 2) {
        detail += "; no chat lines arrived";
        return false;
    }
    if (counts.played < 1) {
        detail += "; no gift animation ran to its end";
        return false;
    }
    return true;
}

// Opens the gift panel, chooses the first gift the user may send and sends
// it to the performer; the server's echo moves the balance.
bool Tour::gift(std::string& detail) {
    auto* room = openRoom();
    if (!room) {
        detail = "no room open";
        return false;
    }
    // The first button in the panel's order that has its gift data and a lock of 0. It is searched
    // again on each call, as the panel may still be filling.
    auto firstGift = [&]() -> room::GiftButton* {
        for (auto& v : room->contentScroll->subviews())
            if (auto* b = dynamic_cast<room::GiftButton*>(v.get()); b && b->info && b->lock == 0)
                return b;
        return nullptr;
    };
    Tap(room->giftBtList.get());
    // The panel has slid up when it shows where its frame says.
    auto panelUp = [&] {
        // The frame takes its final value when the slide begins while the drawn position lags
        // behind, so the frame alone would report the panel as up too soon.
        return room->giftPanel->frame().origin.y == 0 &&
               room->giftPanel->presentationCenter() == room->giftPanel->center();
    };
    if (!waitFor([&] { return firstGift() && panelUp(); }, settings_.pictureTimeout)) {
        detail = "the gift panel showed no gift";
        return false;
    }
    shoot("gift-panel");
    auto* cell = firstGift();
    // Name and price are copied before anything is tapped, so they hold even if the panel rebuilds
    // its buttons.
    const std::string name = cell->info->giftName.value_or("");
    // Widened before multiplying, so a large price times a large count does not overflow an int. A
    // gift of 500 sent 10 times costs 5000.
    const int64_t price = int64_t(cell->info->sendPrice) * room->giftCount;
    Tap(cell);
    // Read after the choice and before the sending, so the sending is the change measured.
    const int64_t before = Balance();
    Tap(room->giftBtSend.get());
    // The balance must fall by exactly the price. Any other change during the wait, such as a
    // credit, keeps the condition from being met.
    if (!waitFor([&] { return Balance() == before - price; }, settings_.pictureTimeout)) {
        detail = "sent " + name + ", the balance stayed " + std::to_string(Balance());
        return false;
    }
    detail = "sent " + name + " for " + std::to_string(price) + " coins, balance " +
             std::to_string(Balance());
    return true;
}

// A flying message: typed, confirmed in the price dialog, crossing the room.
bool Tour::flying(std::string& detail) {
    auto* room = openRoom();
    if (!room) {
        detail = "no room open";
        return false;
    }
    const std::string text = "主播加油！";
    room->msgTextField->setText(text);
    Tap(room->msgBtFlyScreen.get());
    // The dialog has to be there when the tap returns; no wait is made for it.
    if (!room->noticeView) {
        detail = "no price dialog";
        return false;
    }
    Tap(room->noticeView->confirmButton.get());
    // Looks for the typed text inside the line's content, as the line may carry more than was
    // typed. It is searched anew on each call because the view is removed once it has crossed.
    auto flying = [&]() -> room::MovingFlyMsgView* {
        for (auto& v : room->rightRoom->subviews())
            if (auto* line = dynamic_cast<room::MovingFlyMsgView*>(v.get());
                line && line->content && line->content->find(text) != std::string::npos)
                return line;
        return nullptr;
    };
    if (!waitFor([&] { return flying() != nullptr; }, settings_.pictureTimeout)) {
        detail = "the flying message did not come back";
        return false;
    }
    // A quarter of the way across the room.
    waitFor(
        [&] {
            auto* line = flying();
            // A line that has gone ends the wait too; the check after it tells this case from a
            // line still crossing.
            if (!line) return true;
            const double left = line->presentationCenter().x - line->bounds().size.width / 2;
            return left < room->rightRoom->bounds().size.width * 0.75;
        },
        10);
    if (!flying()) {
        detail = "the flying message left too early";
        return false;
    }
    detail = "\"" + *flying()->content + "\" crosses the room";
    return true;
}

// A loudspeaker message: typed in its dialog and sent; the strip shows it.
bool Tour::loudspeaker(std::string& detail) {
    auto* room = openRoom();
    if (!room) {
        detail = "no room open";
        return false;
    }
    Tap(room->msgBtXiaoLaBa.get());
    if (!room->noticeView) {
        detail = "no loudspeaker dialog";
        return false;
    }
    const std::string text = "演示用户祝大家晚上好";
    room->laBaTextView->setText(text);
    shoot("loudspeaker-dialog");
    Tap(room->noticeView->confirmButton.get());
    // The message has to be at the front of the strip's list and equal the typed text in full,
    // where the flying step accepts it as a part.
    auto shown = [&] {
        const auto& list = room->labaView->msgArray();
        return !list.empty() && list.front() && list.front()->content.value_or("") == text;
    };
    if (!waitFor(shown, settings_.pictureTimeout)) {
        detail = "the strip did not show the message";
        return false;
    }
    plat::RunLoop::Main().RunFor(0.5);
    detail = "the strip shows \"" + text + "\"";
    return true;
}

bool Tour::share(std::string& detail) {
    auto* adapter = dynamic_cast<RoomScreenAdapter*>(root()->videoChatVC.get());
    auto* room = adapter ? adapter->room() : nullptr;
    if (!room) {
        detail = "no room is open";
        return false;
    }
    // Used once for each way of sharing. The mode is tested as well as the view, since the same
    // noticeView also carries the flying price and loudspeaker dialogs.
    auto openPanel = [&] {
        room->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        return waitFor(
            [&] {
                return room->noticeView && room->noticeView->noticeMode ==
                                               room::RUXOVideoChatViewController::kShareNoticeMode;
            },
            5);
    };
    // Taps by tag among the panel's direct subviews. An unknown tag taps nothing, which shows in
    // the checks that follow.
    auto tapTarget = [&](int tag) {
        for (auto& b : room->shareView->subviews())
            if (auto* c = dynamic_cast<ui::Control*>(b.get()); c && b->tag() == tag)
                c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    };
    // The opening quote is part of the search, so the toast has to begin with the text; what comes
    // after it is free. A hidden toast does not count.
    auto toastShown = [&](const std::string& text) {
        return waitFor(
            [&] {
                return VisibleMessages(app_.window()).find("toast \"" + text) != std::string::npos;
            },
            settings_.pictureTimeout);
    };
    if (!openPanel()) {
        detail = "the share panel did not open";
        return false;
    }
    shoot("share-panel");
    // WeChat: friend or moments, then WeChat's answer comes back.
    tapTarget(2);
    auto sheets = ui::ActionSheet::visibleSheets();
    if (sheets.empty()) {
        detail = "WeChat offered no choice";
        return false;
    }
    shoot("share-wechat");
    // The last sheet in the list is the one pressed; index 1 is the moments choice that the step's
    // result names.
    sheets.back()->pressButtonAtIndex(1);
    if (!toastShown(plat::Localized("Share Succeed"))) {
        detail = "WeChat did not answer the share";
        return false;
    }
    // A text message through the composer.
    if (!openPanel()) {
        detail = "the share panel did not open again";
        return false;
    }
    tapTarget(4);
    // Searched from the room, which presents the composer, and without a wait: it must be up when
    // the tap returns.
    auto* composer = FindPresented<partners::MessageComposeViewController>(room);
    if (!composer) {
        detail = "no message composer";
        return false;
    }
    composer->recipientsField->setText("13800000000");
    shoot("share-message");
    composer->sendButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    if (!toastShown("短信发送成功")) {
        detail = "the text message was not sent";
        return false;
    }
    detail = "shared to WeChat moments and by text message";
    return true;
}

namespace {

// The partner login page shown somewhere in the window.
WebAuthorizeView* AuthorizePage(ui::View* v) {
    // Searches depth first at any depth and, unlike VisibleMessages, goes into hidden views as
    // well.
    for (auto& s : v->subviews()) {
        if (auto* page = dynamic_cast<WebAuthorizeView*>(s.get())) return page;
        if (auto* page = AuthorizePage(s.get())) return page;
    }
    return nullptr;
}

}  // namespace

// Shares the room to QZone and Sina Weibo. Neither account is bound yet: each
// asks to bind, shows its partner's authorise page, and the page's own button
// is tapped where the page draws it; then the share dialog sends the post.
bool Tour::partnerShares(std::string& detail) {
    auto* room = openRoom();
    if (!room) {
        detail = "no room is open";
        return false;
    }
    struct Target {
        int tag;
        const char* name;
    };
    // Each round starts by opening the share panel and ends with the share dialog gone, so the
    // second partner meets the same screen as the first.
    for (const Target target : {Target{RUXOShareViewController::kQZone, "qzone"},
                                Target{RUXOShareViewController::kSinaWeibo, "weibo"}}) {
        const std::string name = target.name;
        room->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        if (!waitFor([&] { return room->noticeView && room->shareView; }, 5)) {
            detail = "the share panel did not open for " + name;
            return false;
        }
        for (auto& b : room->shareView->subviews())
            if (auto* c = dynamic_cast<ui::Control*>(b.get()); c && b->tag() == target.tag)
                c->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // An account already bound brings no question and fails here, so this step has to come
        // before anything else binds the two accounts.
        auto question = ui::AlertView::topAlert();
        if (!question) {
            detail = name + ": no bind question for an unbound account";
            return false;
        }
        question->pressButtonAtIndex(1);
        // The page is drawn and its allow button laid out.
        std::optional<ui::Rect> allow;
        // Besides answering, this stores the button's frame in `allow`, which the tap further down
        // uses. A page that is loading or has no picture yet is not asked for the element.
        auto drawn = [&] {
            auto* page = AuthorizePage(app_.window());
            if (!page || page->webView->isLoading() || page->webView->enginePictureCount() == 0)
                return false;
            allow = page->webView->elementFrame("allow");
            return allow.has_value();
        };
        if (!waitFor(drawn, settings_.pageTimeout)) {
            // Looked up again for the message. The reasons run from the earliest stage to the
            // latest, so the first one not reached is named.
            auto* page = AuthorizePage(app_.window());
            detail = name + ": the authorise page did not show its allow button (" +
                     (!page                                      ? "no page"
                      : page->webView->isLoading()               ? "still loading"
                      : !page->webView->usesEngine()             ? "no web engine"
                      : page->webView->enginePictureCount() == 0 ? "not drawn"
                                                                 : "no button") +
                     ")";
            return false;
        }
        // A picture painted after the button was laid out shows it.
        auto* shown = AuthorizePage(app_.window());
        // The count is noted once the button has its place; a higher one means a newer painting. A
        // page at rest may not paint again, so after 2 s the step goes on regardless.
        const int laidOut = shown->webView->enginePictureCount();
        waitFor([&] { return shown->webView->enginePictureCount() > laidOut; }, 2);
        pause(0.3);
        shoot("authorise-" + name);
        auto* page = AuthorizePage(app_.window());
        // The frame is in the page's own coordinates, so the tap goes to the web view and not to
        // the window.
        ui::TapAt(page->webView.get(), allow->Center());
        auto dialog = [&] { return FindPresented<RUXOShareViewController>(room); };
        // Both are required: the dialog has opened and the partner's page has left the window,
        // otherwise the page could still cover the picture.
        if (!waitFor([&] { return dialog() != nullptr && !AuthorizePage(app_.window()); },
                     settings_.pictureTimeout)) {
            detail = name + ": binding did not end in the share dialog";
            return false;
        }
        pause(0.5);
        shoot("share-dialog-" + name);
        Tap(dialog()->_sendButton.get());
        // The dialog closing by itself is taken as the sign that the post went out.
        if (!waitFor([&] { return dialog() == nullptr; }, settings_.pictureTimeout)) {
            detail = name + ": the post was not sent";
            return false;
        }
        pause(0.3);
    }
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    auto* qq = dynamic_cast<::OtherPlatformAuth*>(mgr.tencent().get());
    auto* sina = dynamic_cast<::OtherPlatformAuth*>(mgr.sinaweibo().get());
    detail = "bound QQ \"" + (qq ? qq->getNickName() : std::string("?")) + "\" and Sina Weibo \"" +
             (sina ? sina->getNickName() : std::string("?")) + "\", shared to QZone and Sina Weibo";
    return true;
}

namespace {

// The UnionPay page shown somewhere over the root screen.
partners::UPPayViewController* UnionPayPage(ui::ViewController* vc) {
    // Follows the chain of presented screens alone; navigation stacks and child screens are not
    // entered, unlike in FindPresented.
    for (; vc; vc = vc->presentedViewController())
        if (auto* page = dynamic_cast<partners::UPPayViewController*>(vc)) return page;
    return nullptr;
}

// The button tagged with the row number, among the visible cells. Other views with that tag are
// passed over, and null means that the row is not on screen or has no such button.
ui::Button* RowButton(ui::TableView* table, int row) {
    for (auto* cell : table->visibleCells()) {
        for (auto& sub : cell->contentView()->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(sub.get()); b && b->tag() == row) return b;
    }
    return nullptr;
}

std::string Coins(int64_t n) {
    return store::balanceText(n);
}

// The service's own count of the logged-in user's coins, asked off the main
// thread; nothing when it does not answer.
using Wait = std::function<bool(const std::function<bool()>&)>;

// `wait` lets this free function turn the loop through the tour's waitFor, so a cancel ends it
// too. It gives nothing on a timeout, a failed request, a nonzero tag code or an answer without
// "money".
std::optional<int64_t> ServerBalance(const Wait& wait) {
    auto user = store::currentUser();
    // Answer and flag are shared with the background task. The wait may give up first, and the
    // task then still has valid memory to write to after this function has returned.
    auto answer = std::make_shared<std::optional<service::Json>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([user, answer, done] {
        service::HttpRequestMoneyParam p;
        p.userId = user.userId;
        p.token = user.token;
        *answer = store::sendRequest(p);
        // Set after the answer has been written: the atomic store makes that write visible to the
        // main thread once it sees true.
        done->store(true);
    });
    // The order of the tests matters: the answer is read only after `done` was seen, since until
    // then the other thread may be writing it.
    if (!wait([&] { return done->load(); }) || !*answer || store::tagCode(*answer) != 0 ||
        !(*answer)->contains("money"))
        return std::nullopt;
    return store::jsonInt(*answer, "money");
}

// The client's balance beside the service's: they must agree.
bool BalanceAgrees(const Wait& wait, std::string& detail) {
    // Adds to `detail` on a mismatch rather than replacing it, so callers fill in their result
    // first and return this check last.
    auto server = ServerBalance(wait);
    if (server && *server == Balance()) return true;
    detail += server ? "; the service counts " + Coins(*server) : "; no balance from the service";
    return false;
}

}  // namespace

// Buys coins on the in-app purchase screen: the platform store prices the
// server's products, the store takes the payment and the server's credit
// raises the balance.
bool Tour::deposit(std::string& detail) {
    // Taken before the screen opens, so it can serve as the measure of the whole purchase.
    const int64_t before = Balance();
    app_.showRechargeView();
    auto screen = [&] { return FindPresented<RUXOIAPViewController>(root()); };
    // The list has to be there and the loading view gone, since the buy button is looked up among
    // laid-out rows right after.
    if (!waitFor([&] { return screen() && !screen()->products.empty() && !screen()->loadingView; },
                 settings_.pictureTimeout)) {
        detail = "the deposit screen listed no products";
        return false;
    }
    pause(0.3);
    shoot("deposit-products");
    // Held in a variable of its own because the screen closes with the purchase, while the title
    // and price are needed for the report.
    const auto product = screen()->products.front();
    auto* buy = RowButton(screen()->productsTableView.get(), 0);
    if (!buy) {
        detail = "no buy button on the first row";
        return false;
    }
    Tap(buy);
    // The screen closed and the balance changed; either alone would not show that the payment was
    // finished and credited.
    if (!waitFor([&] { return !screen() && Balance() != before; }, settings_.pictureTimeout)) {
        detail = "the purchase was not credited";
        return false;
    }
    // Noted before the gift pack, so the two gains are told apart: from 1000 to 2000 by the
    // purchase and on to 2100 by the pack reads as +1000 and +100.
    const int64_t credited = Balance();
    pause(0.3);
    // A first deposit offers the gift pack: it is collected.
    auto* frm = FirstRechargeManager::sharedInstance();
    std::string pack;
    // No offer within 2 s is no failure; `pack` then stays empty and the report leaves it out.
    if (waitFor([&] { return frm->alertView() != nullptr; }, 2)) {
        shoot("deposit-reward");
        ui::Button* take = nullptr;
        // Walks the whole dialog depth first and keeps the first button found; `!take` stops later
        // ones from replacing it.
        std::function<void(ui::View*)> find = [&](ui::View* v) {
            for (auto& sub : v->subviews()) {
                if (auto* b = dynamic_cast<ui::Button*>(sub.get()); b && !take) take = b;
                find(sub.get());
            }
        };
        find(frm->alertView()->contentView());
        Tap(take);
        // The offer has to close and an alert has to come up; that alert's title goes into the
        // report.
        if (!waitFor([&] { return !frm->alertView() && ui::AlertView::topAlert(); },
                     settings_.pictureTimeout)) {
            detail = "the first-deposit gift pack was not collected";
            return false;
        }
        pack = ", gift pack: \"" + ui::AlertView::topAlert()->title + "\" (+" +
               Coins(Balance() - credited) + ")";
        // Closed before going on, because the room step takes any alert on top as a sign that the
        // room gave up.
        ui::AlertView::topAlert()->pressButtonAtIndex(0);
    }
    detail = "bought \"" + product->localizedTitle + "\" for " +
             sk::FormatCurrency(product->price, product->priceLocale) + ": " + Coins(before) +
             " -> " + Coins(credited) + " (+" + Coins(credited - before) + ")" + pack;
    // The client's figure alone could be a local sum, so the service is asked as well, with up to
    // 10 s for its answer.
    return BalanceAgrees([this](const std::function<bool()>& c) { return waitFor(c, 10); }, detail);
}

// Pays a deposit through UnionPay: the channel chooser, the amount, the
// confirmation, then the UnionPay page's own pay button.
bool Tour::unionpay(std::string& detail) {
    const int64_t before = Balance();
    auto chooser = LaunchServices::shared().makeDepositWayScreen();
    auto* way = dynamic_cast<RUXODepositWayViewController*>(chooser.get());
    if (!way) {
        detail = "no deposit channel chooser";
        return false;
    }
    chooser->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    // The chooser is presented here by the step itself, over the root screen, so the search from
    // root() finds the screens that follow it.
    showFormSheetDlg(root(), chooser, chooser->view()->frame().size, false);
    Tap(way->_UppayButton.get());
    auto amount = [&] { return FindPresented<RUXODepositViewController>(root()); };
    // A tag above 0 on the deposit button is the sign that an amount has been set.
    if (!waitFor([&] { return amount() && amount()->depositButton->tag() > 0; },
                 settings_.pictureTimeout)) {
        detail = "the amount screen did not offer its amounts";
        return false;
    }
    pause(0.3);
    shoot("unionpay-amount");
    Tap(amount()->nextButton.get());
    auto confirm = [&] { return FindPresented<RUXODepositSuccessViewController>(root()); };
    if (!waitFor([&] { return confirm() != nullptr; }, 5)) {
        detail = "no confirmation screen";
        return false;
    }
    pause(0.5);
    shoot("unionpay-confirm");
    Tap(confirm()->okButton.get());
    std::optional<ui::Rect> pay;
    // Fills `pay` as a side effect once the page is loaded, drawn and has the element; the tap
    // below depends on that frame.
    auto drawn = [&] {
        auto* page = UnionPayPage(root());
        if (!page || !page->webView || page->webView->isLoading() ||
            page->webView->enginePictureCount() == 0)
            return false;
        pay = page->webView->elementFrame("pay");
        return pay.has_value();
    };
    if (!waitFor(drawn, settings_.pageTimeout)) {
        detail = UnionPayPage(root()) ? "the UnionPay page did not show its pay button"
                                      : "no UnionPay page";
        return false;
    }
    auto* page = UnionPayPage(root());
    // As with the partner pages, a newer painting is awaited so the picture shows the button, and
    // its absence does not stop the step.
    const int laidOut = page->webView->enginePictureCount();
    waitFor([&] { return page->webView->enginePictureCount() > laidOut; }, 2);
    pause(0.3);
    shoot("unionpay-page");
    ui::TapAt(page->webView.get(), pay->Center());
    // The page must have closed and the balance moved. The amount is not checked here; the
    // comparison with the service's count comes at the end.
    if (!waitFor([&] { return !UnionPayPage(root()) && Balance() != before; },
                 settings_.pictureTimeout)) {
        detail = "the UnionPay payment was not credited";
        return false;
    }
    pause(0.3);
    detail = "paid 100元 by UnionPay: " + Coins(before) + " -> " + Coins(Balance()) + " (+" +
             Coins(Balance() - before) + ")";
    return BalanceAgrees([this](const std::function<bool()>& c) { return waitFor(c, 10); }, detail);
}

// The tasks screen from the hall: its list, then the consecutive-login
// prize through the panel that row 3's button opens and its OK button.
bool Tour::tasks(std::string& detail) {
    root()->setSelectionByIndex(0);
    auto* hall = Tab<RUXORoomsViewController>(root(), "RUXORooms");
    if (!hall) {
        detail = "no hall";
        return false;
    }
    hall->onTaskBtnClicked();
    auto screen = [&] { return FindPresented<TaskListViewController>(hall); };
    const auto row = TaskListViewController::kLoginDaysRow;
    if (!waitFor(
            [&] {
                // The list must reach past the prize's row, because _taskArray is indexed with
                // that row after the tap.
                return screen() && int(screen()->_taskArray.size()) > row && !screen()->loadingView;
            },
            settings_.pictureTimeout)) {
        detail = "the tasks screen listed no tasks";
        return false;
    }
    pause(0.5);
    shoot("tasks-list");
    auto* tasks = screen();
    const int64_t before = Balance();
    auto* prize = RowButton(tasks->_taskListTableView.get(), row);
    // A prize that is hidden or disabled cannot be collected, so the account toured must have one
    // waiting.
    if (!prize || prize->isHidden() || !prize->isEnabled()) {
        detail = "the consecutive-login task offers no prize";
        return false;
    }
    Tap(prize);
    // The panel object may exist without being shown; being a subview of the screen is what shows
    // that the tap opened it.
    if (tasks->_loginTaskView->superview() != tasks->view()) {
        detail = "no consecutive-login panel";
        return false;
    }
    pause(0.3);
    shoot("tasks-login-days");
    // Read while the panel is open, ahead of the OK button that collects the prize.
    const std::string title = tasks->_loginTaskTitleLabel->text();
    Tap(tasks->_loginTaskOKBtn.get());
    // Status 2 is what this step takes as collected. The loading view has to be gone too, so the
    // picture shows the refreshed list.
    if (!waitFor([&] { return tasks->_taskArray[size_t(row)]->status == 2 && !tasks->loadingView; },
                 settings_.pictureTimeout)) {
        detail = "the consecutive-login prize was not collected";
        return false;
    }
    pause(0.3);
    shoot("tasks-collected");
    detail = std::to_string(tasks->_taskArray.size()) + " tasks, \"" + title +
             "\", prize collected: " + Coins(before) + " -> " + Coins(Balance());
    hall->dismissViewControllerAnimated(false);
    if (!waitFor([&] { return screen() == nullptr; }, 5)) {
        detail += "; the tasks screen did not close";
        return false;
    }
    return BalanceAgrees([this](const std::function<bool()>& c) { return waitFor(c, 10); }, detail);
}

bool Tour::leave(std::string& detail) {
    // Through the room's back button, which stops its player and chat.
    auto* adapter = dynamic_cast<RoomScreenAdapter*>(root()->videoChatVC.get());
    // A built room is left through its own back button; a screen without one is taken down by the
    // root. With no room screen at all the wait below is met at once, so the step also passes
    // then.
    if (adapter && adapter->room()) {
        adapter->room()->onBack(nullptr);
    } else if (root()->videoChatVC) {
        root()->hideVideoChatViewController();
    }
    if (!waitFor([&] { return root()->videoChatVC == nullptr; }, 5)) {
        detail = "the room did not close";
        return false;
    }
    pause(0.3);
    detail = "back in the hall";
    return true;
}

// The settings dialog from the left menu, then its account-binding page,
// which lists the partner accounts bound on the way; the dialog closes after.
bool Tour::settings(std::string& detail) {
    auto* menuVC = root()->leftMenuVC.get();
    // The settings sit one place higher in the menu while isReviewing() holds, hence 3 instead of
    // 4.
    menuVC->selectMenuItemAtIndex(service::LoginUserInfoMgr::sharedInstance().isReviewing() ? 3
                                                                                            : 4);
    auto open = [&] { return FindPresented<MoreSettingsViewController>(menuVC); };
    if (!waitFor([&] { return open() != nullptr; }, 5)) {
        detail = "the settings did not open";
        return false;
    }
    auto* menu = open();
    pause(0.5);
    shoot("settings-menu");
    // The row is tapped once the table has laid it out, as drawing the dialog
    // would (a headless run without pictures draws nothing), and the page may
    // come a turn later.
    auto* table = menu->_SettingTableView.get();
    const ui::IndexPath bindingRow{0, 1};
    if (!waitFor(
            [&] {
                // Forcing the layout on each look is what gives the row its rectangle; tapping
                // before that would address a row that the table has not placed.
                menu->view()->layoutIfNeeded();
                table->layoutIfNeeded();
                return !table->rectForRowAtIndexPath(bindingRow).IsEmpty();
            },
            10)) {
        detail = "the settings listed no account binding row";
        return false;
    }
    table->tapRowAtIndexPath(bindingRow);
    BindAccountViewController* binding = nullptr;
    if (!waitFor(
            [&] {
                // The condition stores the page it finds in `binding`, so the pointer is set
                // whenever this wait succeeds.
                auto* nav = menu->navigationController();
                binding = dynamic_cast<BindAccountViewController*>(nav ? nav->topViewController()
                                                                       : nullptr);
                return binding != nullptr;
            },
            5)) {
        detail = "the account binding page did not open";
        return false;
    }
    // Waits for the answer, not for entries: an empty list has a value and passes.
    if (!waitFor([&] { return binding->bindAccounts.has_value(); }, settings_.pictureTimeout)) {
        detail = "the account binding page listed no accounts";
        return false;
    }
    pause(0.5);
    shoot("bind-accounts");
    detail = "settings, then bound accounts:";
    for (const auto& row : *binding->bindAccounts)
        if (row) detail += " \"" + row->desc + "\"";
    // Dismissed after the list has been read into `detail`, since `binding` goes away with the
    // dialog.
    menuVC->dismissViewControllerAnimated(false);
    pause(0.3);
    return true;
}

// Push notices from the service's push gateway: the device token the gateway
// gave at registration is bound to the user; a "performer is live" notice
// opens that performer's room and an activity notice opens its page.
bool Tour::push(std::string& detail) {
    // Without a sender there is nothing to test, so the step counts as passed and says that it was
    // skipped.
    if (!pushSender_) {
        detail = "skipped: only the demo service has a push gateway to send from";
        return true;
    }
    auto& defaults = plat::UserDefaults::Standard();
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    const int userId = me ? me->userId : 0;
    // The wait covers the registration still being under way. With nobody logged in userId is 0
    // and the first test keeps it from being met.
    if (!waitFor([&] { return userId > 0 && defaults.integerForKey("RNUserID") == userId; },
                 settings_.pictureTimeout)) {
        detail = "the device token was not bound to the user";
        return false;
    }
    auto* hall = Tab<RUXORoomsViewController>(root(), "RUXORooms");
    // Another live performer than the one the room step visited.
    std::vector<int> liveRooms;
    for (auto& r : hall ? hall->arrOfRoomList : decltype(hall->arrOfRoomList){})
        if (r && r->isLive()) liveRooms.push_back(r->roomId);
    // Takes the second live room where there is one: three rooms give index 1, a single one gives
    // index 0. The empty list is handled first, because size() - 1 would wrap around.
    const int live = liveRooms.empty() ? 0 : liveRooms[std::min<size_t>(1, liveRooms.size() - 1)];
    // With no live room nothing is sent, and the message tells that case from a gateway without a
    // registered device.
    if (!live || !pushSender_(nlohmann::json{{"type", "live"}, {"id", live}})) {
        detail = live ? "the gateway has no registered device" : "no live performer";
        return false;
    }
    // The room number is compared as well, so another room being open does not pass for the one in
    // the notice.
    if (!waitFor([&] { return openRoom() && openRoom()->roomID == live; },
                 settings_.pictureTimeout)) {
        detail = "the live notice did not open room " + std::to_string(live);
        return false;
    }
    // Its first picture, as a person would see the room.
    waitFor(
        [&] {
            auto* r = openRoom();
            return r && r->videoView && r->videoView->framesShown() > 0;
        },
        settings_.pictureTimeout);
    pause(0.5);
    shoot("push-live");
    openRoom()->onBack(nullptr);
    if (!waitFor([&] { return root()->videoChatVC == nullptr; }, 5)) {
        detail = "the room opened by the notice did not close";
        return false;
    }
    auto& app = ui::Application::sharedApplication();
    // Counted before the notice is sent, so an address opened earlier in the tour is not taken for
    // this one.
    const size_t opened = app.openedURLCount();
    const std::string page = "http://activity.example/spring";
    pushSender_(nlohmann::json{{"type", "activity"}, {"url", page}});
    // The last address is read only after the count has grown, so the list has an entry by then.
    if (!waitFor([&] { return app.openedURLCount() > opened; }, settings_.pictureTimeout) ||
        app.openedURLs().back() != page) {
        detail = "the activity notice did not open its page";
        return false;
    }
    pause(0.3);
    detail = "token bound to user " + std::to_string(userId) + "; the live notice opened room " +
             std::to_string(live) + ", the activity notice " + page;
    return true;
}

// Every text the screens visited asked for has a display text: a key
// without one would show as itself.
bool Tour::texts(std::string& detail) {
    // Covers the keys asked for so far in this process, so a tour of a few chosen steps checks
    // fewer texts than a full one.
    const auto missing = plat::MissingLocalizations();
    if (missing.empty()) {
        detail = "every display text the screens asked for is in the table";
        return true;
    }
    detail = std::to_string(missing.size()) + " keys without a display text:";
    for (const auto& key : missing) detail += " \"" + key + "\"";
    return false;
}

}  // namespace client
