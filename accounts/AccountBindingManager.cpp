/*
 * Turns the server's TagCode and the local partner sessions into results for the account screens.
 * The blocking request and the parsing of its answer run on a worker, and the outcome is then
 * posted to the main loop, where partner objects are used and the completion is called. Binding
 * and unbinding also bring the local partner session in line with the server's verdict: a failed
 * bind or a successful unbind drops it. The class keeps no state of its own between calls.
 */
#include "accounts/AccountBindingManager.h"

#include "accounts/PartnerAuth.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "service/AccountRequests.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace {

using service::LoginUserInfoMgr;

// TagCode values that get their own handling when binding; a nonzero code not listed here ends in
// the general failure text.
constexpr int kSinaAlreadyMine = 1150103;
constexpr int kSinaTakenByOther = 1150102;
constexpr int kQQAlreadyMine = 1140103;
constexpr int kQQTakenByOther = 1140102;

// Gives null when the manager has no such partner or holds an object of another class, so callers
// test the result before using it. Types other than QQ yield the Sina Weibo partner, which is why
// the public methods check the type first.
std::shared_ptr<OtherPlatformAuth> Partner(int type) {
    auto& mgr = LoginUserInfoMgr::sharedInstance();
    auto p = type == AccountBindingManager::kTypeQQ ? mgr.tencent() : mgr.sinaweibo();
    return std::dynamic_pointer_cast<OtherPlatformAuth>(p);
}

// Works for any request class with userId and token fields, so the request types need no common
// base for this.
template <typename Request>
void FillUser(Request& r) {
    auto me = LoginUserInfoMgr::sharedInstance().userDetailInfo();
    r.userId = me->userId;
    r.token = me->token;
}

// Empty when there was no answer or it is not a JSON object. An empty optional compares unequal to
// 0 and to the codes above, so callers treat a failed request like a refusal without a separate
// test.
std::optional<int> TagCodeOf(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    auto json = service::parseJSONObject(*answer);
    if (!json) return std::nullopt;
    return service::jsonIntForKey(*json, "TagCode");
}

void OnMain(std::function<void()> fn) {
    plat::RunLoop::Main().Post(std::move(fn));
}

}  // namespace

void AccountBindingManager::bindAccountWithInfo(
    int type, const nlohmann::json& profile,
    std::function<void(std::optional<std::string>)> completion) {
    // The refusal is posted too instead of being called directly, so the completion arrives by the
    // same route as for a real request.
    if (type != kTypeQQ && type != kTypeSinaWeibo) {
        OnMain([completion] { completion(std::string("绑定失败")); });
        return;
    }
    // The two texts are copied out before the task is queued, because the profile is a reference
    // that may be gone by the time the task runs. A missing field, or a profile that is not an
    // object, gives an empty text.
    std::string uuid =
        profile.is_object() ? service::jsonTextForKey(profile, "uuid").value_or("") : "";
    std::string name =
        profile.is_object() ? service::jsonTextForKey(profile, "name").value_or("") : "";
    plat::DispatchQueue::Global()->Async([type, uuid, name, completion] {
        std::optional<std::string> answer;
        if (type == kTypeQQ) {
            service::HttpRequestBindingQQParam r;
            FillUser(r);
            r.uuid = uuid;
            r.nickname = name;
            answer = service::HttpSyncRequest::requestWithPostObject(r);
        } else {
            service::HttpRequestBindingSinaWeiboParam r;
            FillUser(r);
            r.uuid = uuid;
            r.nickname = name;
            answer = service::HttpSyncRequest::requestWithPostObject(r);
        }
        std::optional<int> tag = TagCodeOf(answer);
        OnMain([type, tag, completion] {
            // The partner objects are touched on the main loop only.
            auto partner = Partner(type);
            std::optional<std::string> error;
            if (type == kTypeSinaWeibo) {
                // Only a fresh binding posts the share message. An account this user had already
                // bound falls through both branches: no message and no error, so it still counts
                // as success.
                if (tag == 0) {
                    const auto& bundle = plat::Bundle::Main();
                    if (partner)
                        partner->sendMessageTextAndImage(
                            bundle.InfoString("AppShareString") + "（地址" +
                                bundle.InfoString("AppShareUrl") + "）",
                            "banner-1.jpg");
                } else if (tag != kSinaAlreadyMine) {
                    error =
                        tag == kSinaTakenByOther ? "该新浪微博账号已被其他用户绑定" : "绑定失败";
                    // The account was not bound, so its local session is dropped as well. With no
                    // answer the tag is empty, which also ends here with the general failure text.
                    if (partner) partner->unAuthorize();
                }
            } else {
                // For QQ a repeated binding is handled just like a new one, including the
                // membership refresh.
                if (tag == 0 || tag == kQQAlreadyMine) {
                    if (partner) partner->updateQQVipInfo();
                } else {
                    error = tag == kQQTakenByOther ? "该QQ账号已被其他用户绑定" : "绑定失败";
                    if (partner) partner->unAuthorize();
                }
            }
            completion(error);
        });
    });
}

void AccountBindingManager::unbindAccount(int type, std::function<void(bool)> completion) {
    if (type != kTypeQQ && type != kTypeSinaWeibo) {
        OnMain([completion] { completion(false); });
        return;
    }
    plat::DispatchQueue::Global()->Async([type, completion] {
        std::optional<std::string> answer;
        if (type == kTypeQQ) {
            service::HttpRequestUnbindingQQParam r;
            FillUser(r);
            answer = service::HttpSyncRequest::requestWithPostObject(r);
        } else {
            service::HttpRequestUnbindingSinaWeiboParam r;
            FillUser(r);
            answer = service::HttpSyncRequest::requestWithPostObject(r);
        }
        // False for an empty tag as well, so a lost or unreadable answer counts as a failed
        // unbind.
        bool ok = TagCodeOf(answer) == 0;
        OnMain([type, ok, completion] {
            // The local session goes only after the server has agreed; on failure it stays,
            // matching a binding that may still exist.
            if (ok)
                if (auto partner = Partner(type)) partner->unAuthorize();
            completion(ok);
        });
    });
}

void AccountBindingManager::getBindAccount(
    std::function<void(std::optional<std::vector<std::shared_ptr<BindingInfo>>>)> completion) {
    plat::DispatchQueue::Global()->Async([completion] {
        service::HttprequestGetBindAccountParam r;
        FillUser(r);
        auto answer = service::HttpSyncRequest::requestWithPostObject(r);
        std::optional<nlohmann::json> json;
        if (answer) json = service::parseJSONObject(*answer);
        OnMain([json, completion] {
            if (!json || service::jsonIntForKey(*json, "TagCode") != 0) {
                completion(std::nullopt);
                return;
            }
            // Both rows exist from the start as unbound, so the result has two entries in a fixed
            // order even if the server lists none. BindAccountViewController relies on this order
            // when it finds a row by its position.
            auto qq = std::make_shared<BindingInfo>();
            qq->type = kTypeQQ;
            qq->desc = "未绑定";
            auto sina = std::make_shared<BindingInfo>();
            sina->type = kTypeSinaWeibo;
            sina->desc = "未绑定";
            if (auto list = json->find("boundAccounts"); list != json->end() && list->is_array())
                for (const auto& element : *list) {
                    if (!element.is_object()) continue;
                    int type = service::jsonIntForKey(element, "type");
                    if (type != kTypeQQ && type != kTypeSinaWeibo) continue;
                    // A reference to the row chosen, so if the server lists a type twice the later
                    // entry overwrites the earlier one.
                    auto& row = type == kTypeQQ ? qq : sina;
                    auto partner = Partner(type);
                    // The server says the account is bound; the local session decides how usable
                    // that is. For example, a list with only type 1 whose partner is authorized
                    // but no longer valid gives QQ kExpired and Sina Weibo kUnbound.
                    if (partner && partner->isAuthValid()) {
                        row->status = BindingInfo::kBound;
                        row->desc = service::jsonTextForKey(element, "nickname").value_or("");
                    } else if (partner && partner->isAuthorized()) {
                        row->status = BindingInfo::kExpired;
                        row->desc = "授权已过期";
                    } else {
                        row->status = BindingInfo::kUnusable;
                        row->desc = "授权不可用";
                    }
                }
            completion(std::vector<std::shared_ptr<BindingInfo>>{qq, sina});
        });
    });
}
