#pragma once
// Small pieces every store and deposit screen shares: the balance text, the
// logged-in user, background jobs handing back to the main loop, and the steps
// that follow a successful deposit.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/HttpRequestParam.h"

namespace ui {
class ViewController;
}
class RUXOBaseViewController;

namespace store {

inline constexpr const char* kMyInfoChangedNotification = "kMyInfoChangedNotification";
inline constexpr const char* kNotArrivedText =
    "充值已经成功，但由于网络原因，秀币还没有到账，请稍后重新登录查看。如果问题仍然存在,"
    "请联系客服。";

// 1234567 -> "1,234,567秀币".
std::string balanceText(long long money);

struct CurrentUser {
    int userId = 0;
    service::Text token;
    std::string nickname;
    long long money = 0;
};
CurrentUser currentUser();
// Replaces the logged-in user's balance (main thread); a negative one is no
// balance and changes nothing.
void setUserMoney(long long money);
// Adds to (or with a negative amount takes from) the balance, held within
// the balance's range rather than wrapping round.
void addUserMoney(long long amount);
// Coins the server grants (a task's or the first-deposit pack's reward):
// only a count of 0 or more is added.
void creditUserMoney(long long coins);

// Sends a record with the blocking transport and parses the answer; nothing
// when there was no answer or it was not a JSON object.
std::optional<service::Json> sendRequest(const service::HttpRequestParam& param);
// The answer's integer value of `key`, or `fallback`.
long long jsonInt(const std::optional<service::Json>& answer, const char* key,
                  long long fallback = 0);
// A field that decides money or data (a balance, coins granted, whether the
// user has deposited): the value of `key` only when it is there as an
// integer; anything else changes nothing.
std::optional<long long> strictInt(const std::optional<service::Json>& answer, const char* key);
// A balance the answer names: an integer of 0 or more, else nothing.
std::optional<long long> strictBalance(const std::optional<service::Json>& answer, const char* key);
// The answer's verdict: "TagCode" when it is there as an integer; -1 when the
// answer is missing or carries none (absent, null, a text, a fraction), so an
// empty or malformed answer never reads as success here.
int tagCode(const std::optional<service::Json>& answer);

// The scheme the payment app returns to this client by: "alixpay." and the
// partner id.
std::string alipayReturnScheme();

// A deposit promotion's bonus, an exact fraction of the coins bought:
// `numerator` / `denominator`. The server's "ratio" is a percentage read from
// its decimal text, so 12 is 12/100 and 12.5 is 125/1000 (in binary floating
// point most such fractions fall just short and cost a coin).
struct BonusRatio {
    long long numerator = 0;
    long long denominator = 1;
    bool operator==(const BonusRatio&) const = default;
};
// The ratio of a "ratio" value: a number, or a text of a decimal number
// (digits, an optional fraction and exponent). Nothing for anything else, for
// 0 or less, for more than 15 significant digits or 16 decimal places, or
// above 1,000,000 percent.
std::optional<BonusRatio> bonusRatioOf(const service::Json& value);
// The decimal text of a percentage as a ratio, as above.
std::optional<BonusRatio> bonusRatioOfText(const std::string& text);
// `coins` plus the bonus on them, the bonus rounded down to whole coins.
long long coinsWithBonus(long long coins, const BonusRatio& ratio);

// Runs `job` on a global queue and `done` on the main loop afterwards.
void runInBackground(std::function<void()> job, std::function<void()> done);
void runOnSerialQueue(const std::string& label, std::function<void()> job,
                      std::function<void()> done);

// After a deposit: the deposit dialog that holds `screen` closes without
// animation, the message shows as a toast on the root screen, the change
// notification goes out with no object and the first-deposit reward shows.
void depositSucceeded(RUXOBaseViewController* screen, const std::string& message);

}  // namespace store
