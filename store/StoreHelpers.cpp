/*
 * Holds the balance, answer parsing, bonus arithmetic and background steps that the store's
 * screens share. currentUser hands out a snapshot, while the money setters change the user object
 * kept by LoginUserInfoMgr. sendRequest blocks, so it belongs in the job given to runInBackground
 * or runOnSerialQueue, whose second function then runs on the main loop. tagCode and strictBalance
 * rest on strictInt, which refuses the texts and fractions that jsonInt converts. A promotion goes
 * from bonusRatioOf through bonusRatioOfText to coinsWithBonus, in whole numbers throughout.
 */
#include "store/StoreHelpers.h"

#include <climits>

#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "store/FirstRechargeManager.h"

namespace store {

std::string balanceText(long long money) {
    // Unsigned, so that the lowest balance has a magnitude too.
    const unsigned long long magnitude = money < 0 ? 0ULL - static_cast<unsigned long long>(money)
                                                   : static_cast<unsigned long long>(money);
    std::string digits = std::to_string(magnitude);
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the digits left are a multiple of three: 1234567 gets one
        // before the 2 (6 left) and one before the 5 (3 left).
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (money < 0 ? "-" : "") + out + "秀币";
}

CurrentUser currentUser() {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    CurrentUser u;
    // With nobody logged in, the caller gets the defaults: user id 0, an empty name and a balance
    // of 0.
    if (!me) return u;
    u.userId = me->userId;
    u.token = me->token;
    u.nickname = me->nickname.value_or("");
    u.money = me->money;
    return u;
}

void setUserMoney(long long money) {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    if (!me || money < 0) return;
    me->money = money;
}

void addUserMoney(long long amount) {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    if (!me) return;
    long long sum;
    // A sum can only overflow in the direction of the amount added, so the sign of `amount` picks
    // the limit.
    if (__builtin_add_overflow(static_cast<long long>(me->money), amount, &sum))
        sum = amount > 0 ? LLONG_MAX : LLONG_MIN;
    me->money = sum;
}

void creditUserMoney(long long coins) {
    if (coins < 0) return;
    addUserMoney(coins);
}

std::optional<service::Json> sendRequest(const service::HttpRequestParam& param) {
    auto text = service::HttpSyncRequest::requestWithPostObject(param);
    if (!text) return std::nullopt;
    return service::parseJSONObject(*text);
}

// The lenient reader: a fraction loses its decimals (3.9 gives 3), and a text counts up to its
// first non-digit ("12abc" gives 12). A text with no leading number, or one out of range, gives
// the fallback.
long long jsonInt(const std::optional<service::Json>& answer, const char* key, long long fallback) {
    if (!answer || !answer->contains(key)) return fallback;
    const auto& v = (*answer)[key];
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number()) return static_cast<long long>(v.get<double>());
    if (v.is_string()) {
        try {
            return std::stoll(v.get<std::string>());
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

std::optional<long long> strictInt(const std::optional<service::Json>& answer, const char* key) {
    if (!answer || !answer->is_object()) return std::nullopt;
    auto it = answer->find(key);
    if (it == answer->end() || !it->is_number_integer()) return std::nullopt;
    // A larger unsigned value would turn negative when read as a signed one.
    if (it->is_number_unsigned() && it->get<unsigned long long>() > LLONG_MAX) return std::nullopt;
    return it->get<long long>();
}

std::optional<long long> strictBalance(const std::optional<service::Json>& answer,
                                       const char* key) {
    auto money = strictInt(answer, key);
    if (money && *money < 0) return std::nullopt;
    return money;
}

int tagCode(const std::optional<service::Json>& answer) {
    auto code = strictInt(answer, "TagCode");
    // Checked before narrowing: 4294967296 cut down to 32 bits would become 0 and pass for
    // success.
    if (!code || *code < INT_MIN || *code > INT_MAX) return -1;
    return static_cast<int>(*code);
}

// Collects the digits without their point and counts the places in `exponent`. "12.5" gives the
// digits 125 and exponent -1, so the scale is 2 + 1 = 3 and the ratio 125/1000.
std::optional<BonusRatio> bonusRatioOfText(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '+') ++i;
    // Significant digits as a whole number and the power of ten it is scaled by.
    std::string digits;
    long long exponent = 0;
    bool anyDigit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            anyDigit = true;
            // Zeros after the point count here even when they are not stored as leading digits:
            // "0.05" keeps the digit 5 with exponent -2, giving 5/10000.
            if (point) --exponent;
            if (!digits.empty() || c != '0') digits += c;
            // Bounds the text held in memory; the real limit of 15 digits is applied once trailing
            // zeros are gone.
            if (digits.size() > 40) return std::nullopt;
        } else {
            break;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        long long e = 0;
        size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if ((e = e * 10 + (text[i] - '0')) > 1000) return std::nullopt;
        if (i == start) return std::nullopt;
        exponent += negative ? -e : e;
    }
    if (i != text.size() || digits.empty()) return std::nullopt;  // trailing text, or zero
    // Brings equal percentages to one form, so "12.50" and "12.5" give the same ratio. For "100"
    // the digits become 1 with exponent 2, which ends as 1/1.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (digits.size() > 15) return std::nullopt;
    // Above 1,000,000 percent (10^6) is no promotion.
    if (exponent + static_cast<long long>(digits.size()) > 7 ||
        (exponent + static_cast<long long>(digits.size()) == 7 && digits != "1"))
        return std::nullopt;
    long long numerator = std::stoll(digits);
    // The percentage over 100: ten to the power of two less the exponent.
    long long scale = 2 - exponent;
    // A percentage with many trailing zeros leaves a negative scale, which moves into the
    // numerator: 1000 has exponent 3 and scale -1, giving 10/1.
    while (scale < 0) {
        numerator *= 10;
        ++scale;
    }
    // Ten to the 18th is also the largest power of ten that the denominator's type can hold.
    if (scale > 18) return std::nullopt;  // more than 16 decimal places
    long long denominator = 1;
    for (long long k = 0; k < scale; ++k) denominator *= 10;
    return BonusRatio{numerator, denominator};
}

std::optional<BonusRatio> bonusRatioOf(const service::Json& value) {
    // Integers and texts keep their digits; a fraction is written back in the
    // shortest text that reads as the same double, which is the text sent.
    if (value.is_number() || value.is_string()) {
        auto r = bonusRatioOfText(value.is_string() ? value.get<std::string>() : value.dump());
        if (r && r->numerator > 0) return r;
    }
    return std::nullopt;
}

// Multiplies before dividing, in 128 bits so that the product cannot overflow. 99 coins at
// 125/1000 give 12375/1000, rounded down to 12, so 111 in all. A ratio that is not positive leaves
// the coins as they are.
long long coinsWithBonus(long long coins, const BonusRatio& ratio) {
    if (coins <= 0 || ratio.numerator <= 0 || ratio.denominator <= 0) return coins;
    const __int128 bonus = static_cast<__int128>(coins) * ratio.numerator / ratio.denominator;
    const __int128 total = static_cast<__int128>(coins) + bonus;
    return total > LLONG_MAX ? LLONG_MAX : static_cast<long long>(total);
}

// `done` is queued only after `job` has returned, so it can read whatever the job wrote to state
// they share.
void runInBackground(std::function<void()> job, std::function<void()> done) {
    plat::DispatchQueue::Global()->Async([job = std::move(job), done = std::move(done)] {
        job();
        plat::DispatchAsyncMain(done);
    });
}

void runOnSerialQueue(const std::string& label, std::function<void()> job,
                      std::function<void()> done) {
    plat::DispatchQueue::CreateSerial(label)->Async([job = std::move(job), done = std::move(done)] {
        job();
        plat::DispatchAsyncMain(done);
    });
}

// The dialog closes before the toast is shown, and the toast goes to the root screen so that it
// does not vanish with the dialog. Without a screen, whatever the root presents is closed instead.
void depositSucceeded(RUXOBaseViewController* screen, const std::string& message) {
    ui::ViewController* root = nullptr;
    if (auto* app = CurrentAppDelegateProtocol()) root = app->getRootViewController();
    if (screen) {
        // A screen inside a navigation controller is presented through it, so the presenter is
        // looked up there first.
        ui::ViewController* dialog = screen->navigationController();
        if (!dialog) dialog = screen;
        if (auto* presenter = dialog->presentingViewController())
            presenter->dismissViewControllerAnimated(false);
    } else if (root && root->presentedViewController()) {
        root->dismissViewControllerAnimated(false);
    }
    if (auto* base = dynamic_cast<RUXOBaseViewController*>(root))
        base->showToastView(message);
    else if (screen)
        screen->showToastViewOnRootViewController(message);
    // The balance is not changed here; callers must update it beforehand if observers are to read
    // the new amount.
    plat::NotificationCenter::Default().Post(kMyInfoChangedNotification);
    FirstRechargeManager::sharedInstance()->showFirstRechargeRewardView();
}

std::string alipayReturnScheme() {
    return "alixpay." + plat::Config::Get(plat::config_keys::kAlipayPartnerID, "2088000000000000");
}

}  // namespace store
