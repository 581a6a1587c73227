/*
 * Scripts a FakeService to play a whole payment. The order request stores an unpaid trade, the pay
 * page looks that trade up, submit marks it paid and credits the wallet, and the result query then
 * reports the wallet's balance. The handlers share one State through shared pointers, so they go
 * on working after the FakeUnionPay object is gone, and they hold its mutex while they touch the
 * trades. The host is composed once in the constructor from the service's base URL, so the service
 * has to be listening on its port by then.
 */
#include "tests/support/fake/FakeUnionPay.h"

#include <map>
#include <mutex>

namespace testsupport {

using nlohmann::json;

// The mutex guards the flag, counters and maps. Both maps are filled under one lock, so an order
// id found in `orders` has its trade in `trades`. A trade's `paid` only goes from false to true.
struct FakeUnionPay::State {
    std::mutex mutex;
    bool declining = false;
    int next = 1;
    int payments = 0;
    struct Trade {
        std::string orderId;
        int userId = 0;
        long long payMoney = 0;  // hundredths of a yuan
        bool paid = false;
    };
    std::map<std::string, Trade> trades;       // by trade number
    std::map<std::string, std::string> orders;  // order id -> trade number
    std::shared_ptr<FakeWallet> wallet;
};

namespace {

// A missing key, a parameter that is not an object, and a value such as "12" or 12.5 all read as
// 0, which the order handler refuses.
long long Number(const std::optional<json>& p, const char* key) {
    if (!p || !p->is_object() || !p->contains(key) || !(*p)[key].is_number_integer()) return 0;
    return (*p)[key].get<long long>();
}

std::string Query(const RecordedRequest& r, const char* name) {
    auto it = r.query.find(name);
    return it == r.query.end() ? std::string() : it->second;
}

std::string Page(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\"><style>"
           "body{font-family:sans-serif;margin:0;background:#f2f4f5;color:#222}"
           ".card{margin:40px auto;width:420px;background:#fff;border-radius:8px;padding:24px;"
           "box-shadow:0 1px 4px #0003}h1{font-size:22px;color:#005e84;margin:0 0 16px}"
           ".amount{font-size:34px;color:#d7000f;margin:12px 0}"
           "a.btn{display:inline-block;width:180px;height:44px;line-height:44px;text-align:center;"
           "border-radius:4px;text-decoration:none;font-size:18px;margin-top:20px}"
           "#pay{background:#d7000f;color:#fff}#cancel{background:#ddd;color:#333;margin-left:16px}"
           "</style></head><body><div class=\"card\">" +
           body + "</div></body></html>";
}

}  // namespace

FakeUnionPay::FakeUnionPay(FakeService& service, std::shared_ptr<FakeWallet> wallet,
                           std::string prefix)
    : state_(std::make_shared<State>()), host_(service.BaseUrl() + prefix) {
    state_->wallet = std::move(wallet);
    // The handlers capture this copy by value instead of `this`, which ties them to the state and
    // not to the object's lifetime.
    auto state = state_;
    service.SetEntranceHandler("10005026", [state](const RecordedRequest& r) {
        const int userId = int(Number(r.parameter, "userId"));
        const long long payMoney = Number(r.parameter, "payMoney");
        // Refused before a number is drawn, so bad requests leave no gap in the trade numbers.
        if (userId == 0 || payMoney <= 0) return Answer(200, R"({"TagCode":5040402})");
        std::lock_guard<std::mutex> lock(state->mutex);
        // One number names both sides of an order: the first gives trade 201612100001 and order
        // up-1.
        const int n = state->next++;
        std::string trade = "201612" + std::to_string(100000 + n);
        std::string order = "up-" + std::to_string(n);
        state->trades[trade] = State::Trade{order, userId, payMoney, false};
        state->orders[order] = trade;
        return Answer(200,
                      json{{"TagCode", 0}, {"orderId", order}, {"tradeNumber", trade}}.dump());
    });
    service.SetEntranceHandler("10005027", [state](const RecordedRequest& r) {
        std::string order;
        // contains() is false for JSON that is not an object, so such a parameter leaves the order
        // id empty and ends as not paid.
        if (r.parameter && r.parameter->contains("orderId") && (*r.parameter)["orderId"].is_string())
            order = (*r.parameter)["orderId"].get<std::string>();
        std::lock_guard<std::mutex> lock(state->mutex);
        auto t = state->orders.find(order);
        // Unknown and unpaid orders get the same answer. The end() test has to come first, since
        // the second half dereferences the iterator.
        if (t == state->orders.end() || !state->trades[t->second].paid)
            return Answer(200, json{{"TagCode", kNotPaid}}.dump());
        const auto& trade = state->trades[t->second];
        // The money reported is the user's whole balance, not what this order added.
        return Answer(200,
                      json{{"TagCode", 0}, {"money", state->wallet->balance(trade.userId)}}.dump());
    });
    service.SetPathHandler(prefix + "/pay", [state, prefix](const RecordedRequest& r) {
        const std::string tn = Query(r, "tn");
        std::lock_guard<std::mutex> lock(state->mutex);
        auto t = state->trades.find(tn);
        std::string amount = "—";
        if (t != state->trades.end()) {
            char buf[32];
            // The amount is above zero for stored trades, so the remainder is never negative: 1205
            // prints as ¥12.05.
            std::snprintf(buf, sizeof buf, "¥%lld.%02lld", t->second.payMoney / 100,
                          t->second.payMoney % 100);
            amount = buf;
        }
        // Trade numbers are digits: safe to repeat in the page.
        std::string safe;
        // The number comes from the query and goes into both the text and the links. Dropping
        // quotes, brackets and ampersands keeps it from ending the attribute, and the cast is
        // needed because isalnum is undefined for negative values.
        for (char c : tn)
            if (std::isalnum(static_cast<unsigned char>(c))) safe += c;
        return Answer(200,
                      Page("<h1>银联在线支付</h1><div>交易号 " + safe +
                           "</div><div class=\"amount\">" + amount + "</div>"
                           "<a class=\"btn\" id=\"pay\" href=\"" + prefix + "/submit?tn=" + safe +
                           "&amp;action=pay\">确认支付</a>"
                           "<a class=\"btn\" id=\"cancel\" href=\"" + prefix + "/submit?tn=" +
                           safe + "&amp;action=cancel\">取消</a>"),
                      "text/html; charset=utf-8");
    });
    service.SetPathHandler(prefix + "/submit", [state, prefix](const RecordedRequest& r) {
        const std::string tn = Query(r, "tn");
        // An action other than "pay", or none, ends as a cancel and leaves the trade payable.
        std::string code = "cancel";
        if (Query(r, "action") == "pay") {
            std::lock_guard<std::mutex> lock(state->mutex);
            auto t = state->trades.find(tn);
            // Declining is tested before `paid`, so a trade that was already paid also answers
            // fail while the flag is set, though it stays paid.
            if (t == state->trades.end() || state->declining) {
                code = "fail";
            } else {
                // Loading submit again for a paid trade answers success without a second credit or
                // count.
                if (!t->second.paid) {
                    t->second.paid = true;
                    // The amount is in hundredths, hence ten coins for each: 600 is 6 yuan and
                    // gives 6000 coins.
                    ++state->payments;
                    // 1000 coins a yuan.
                    state->wallet->credit(t->second.userId, t->second.payMoney * 10);
                }
                code = "success";
            }
        }
        // Back to the merchant by the page's own navigation.
        const std::string to = prefix + "/result?code=" + code;
        // location.replace keeps the submit page out of the history, so going back does not submit
        // again.
        return Answer(200,
                      Page("<h1>银联在线支付</h1><div>正在返回商户…</div><script>location.replace('" +
                           to + "')</script>"),
                      "text/html; charset=utf-8");
    });
    // The outcome is carried by the query alone, so one fixed page serves the three codes.
    service.SetPathAnswer(prefix + "/result",
                          Answer(200, Page("<div>支付结束</div>"), "text/html; charset=utf-8"));
}

std::string FakeUnionPay::host() const {
    return host_;
}

// Read at submit time, so it also affects orders made before the call.
void FakeUnionPay::setDeclining(bool declining) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->declining = declining;
}

int FakeUnionPay::payments() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->payments;
}

}  // namespace testsupport
