/*
 * Ties this device's push token to a user on the server and acts on incoming push notices. A token
 * is sent when it or the user differs from the last pair the server accepted. A notice either
 * opens a web address or starts a live check on a performer, whose answer leads to the room or to
 * a name card. Requests block, so they run on background queues and post their answers to the main
 * run loop, where saved settings, checking_ and the screens are touched.
 */
#include "app/RUXOHDRNProcesser.h"

#include <algorithm>
#include <cctype>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThrottledLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"
#include "service/StoreRequests.h"
#include "service/UserInfo.h"

namespace {
constexpr const char* kRNDeviceToken = "RNDeviceToken";
constexpr const char* kRNUserID = "RNUserID";

// Created on first use and never freed, so it stays usable while the program shuts down.
plat::ThrottledLog& DroppedNotices() {
    static auto* log =
        new plat::ThrottledLog(plat::LogLevel::Warning, "push", "notices not acted on");
    return *log;
}
}  // namespace

RUXOHDRNProcesser::RUXOHDRNProcesser() = default;

// Pending live checks hold a weak pointer to alive_. Once this object releases it, their lock
// fails and they stop before touching any member.
RUXOHDRNProcesser::~RUXOHDRNProcesser() {
    *alive_ = false;
}

// Writes two lowercase hex digits per byte, high half first and leading zeros kept: bytes 0x0a
// 0xf3 give "0af3".
std::string RUXOHDRNProcesser::tokenText(const Token& token) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (auto b : token) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void RUXOHDRNProcesser::receiveDeviceToken(const Token& token) {
    if (token.empty()) return;
    auto& defaults = plat::UserDefaults::Standard();
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    // The logged-in user comes first, then the saved guest id. With neither, nothing is sent, and
    // the token has to be delivered again after a user exists.
    long long userId = me && me->userId > 0 ? me->userId : 0;
    if (userId <= 0) userId = defaults.integerForKey(service::session_keys::kGuestUserId);
    if (userId <= 0) return;
    auto saved = defaults.dataForKey(kRNDeviceToken);
    // Both halves must match to skip the request: a new token or a switch of account each calls
    // for a fresh binding.
    if (userId == defaults.integerForKey(kRNUserID) && saved && *saved == token) return;
    bindUserWithDeviceToken(int(userId), token);
}

void RUXOHDRNProcesser::bindUserWithDeviceToken(int userId, const Token& token) {
    auto param = std::make_shared<service::HttpRequestBindUserParam>();
    param->userId = userId;
    param->gtClientId = tokenText(token);
    // Captures values and no this, so the binding can finish and be saved even after this object
    // is gone.
    plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([param, userId, token] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*param);
        plat::RunLoop::Main().Post([text, userId, token] {
            if (!text) return;
            auto obj = service::parseJSONObject(*text);
            // The pair is saved only after the server answers code 0. A failed binding leaves the
            // old record, so the next receiveDeviceToken tries again.
            if (!obj || service::answerTagCode(*obj) != 0) return;
            auto& defaults = plat::UserDefaults::Standard();
            defaults.setDataForKey(token, kRNDeviceToken);
            defaults.setIntegerForKey(userId, kRNUserID);
            defaults.synchronize();
        });
    });
}

void RUXOHDRNProcesser::processRemoteNotification(const nlohmann::json& payload) {
    if (!payload.is_object() || !payload.contains("type") || !payload["type"].is_string()) return;
    std::string type = payload["type"].get<std::string>();
    // Lowercased so that "Activity" and "activity" match. The unsigned char parameter matters,
    // because tolower is undefined for negative char values.
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (type == "activity") {
        if (payload.contains("url") && payload["url"].is_string())
            ui::Application::sharedApplication().openURL(payload["url"].get<std::string>());
        return;
    }
    // Every type other than "activity" is taken as a notice about a performer. A missing or
    // unreadable id becomes 0 and is still checked.
    const int id = payload.contains("id") ? service::jsonIntValue(payload["id"]).value_or(0) : 0;
    // Repeated notices for one performer share the check already running, so they cannot open the
    // room or card several times. checking_ has no lock, so call this on the main thread, where
    // the entries are erased.
    if (checking_.count(id)) {
        DroppedNotices().Note("performer " + std::to_string(id) + ": its check is under way");
        return;
    }
    if (checking_.size() >= kMaxLiveChecks) {
        DroppedNotices().Note("performer " + std::to_string(id) + ": " +
                              std::to_string(kMaxLiveChecks) + " checks under way");
        return;
    }
    checking_.insert(id);
    std::weak_ptr<bool> alive = alive_;
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([this, id, alive] {
        service::HttpRequestGetPlayerLiveStatusParam param;
        param.userId = id;
        auto text = service::HttpSyncRequest::requestWithPostObject(param);
        plat::RunLoop::Main().Post([this, id, text, alive] {
            if (!alive.lock()) return;
            // Erased before the answer is examined, so a failed request also frees its slot;
            // otherwise that id would be refused from then on.
            checking_.erase(id);
            bool live = false;
            if (text)
                if (auto obj = service::parseJSONObject(*text);
                    obj && service::answerTagCode(*obj) == 0) {
                    // Both are read as numbers: an absent end time is 0, a show not ended.
                    auto number = [&](const char* key) {
                        return obj->contains(key)
                                   ? service::jsonDoubleValue((*obj)[key]).value_or(0)
                                   : 0.0;
                    };
                    // A start of 500 with end 0 counts as live; with end 900 the show is over. A
                    // failed request or a nonzero answer code leaves live false, so the name card
                    // appears instead.
                    live = number("livestarttime") > 0 && number("liveendtime") == 0;
                }
            showLiveCheckResult(id, live);
        });
    });
}

// The performer's id serves as the room id as well. A live performer's room is requested even over
// an open dialog; the dialog test below concerns the card alone.
void RUXOHDRNProcesser::showLiveCheckResult(int id, bool live) {
    auto* delegate = CurrentAppDelegateProtocol();
    if (live) {
        service::UserRoomInfo room;
        room.roomId = id;
        if (delegate) delegate->showVideoChatViewController(room);
        return;
    }
    ui::ViewController* root = delegate ? delegate->getRootViewController() : nullptr;
    if (!root) return;
    // One dialog at a time: a card over another dialog would be refused.
    if (root->presentedViewController()) {
        DroppedNotices().Note("performer " + std::to_string(id) + ": a dialog is open");
        return;
    }
    auto card = ShellScreens::shared().makeNameCard(id);
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    // The sheet takes its size from the card's own view, so that view must have its final frame by
    // now.
    showFormSheetDlg(root, card, card->view()->frame().size, true);
}
