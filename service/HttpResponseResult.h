#pragma once
// Reply records and the result codes the client tells apart. Every answer is
// one JSON object whose integer "TagCode" is 0 on success.

#include <optional>
#include <string>

#include "service/Record.h"

namespace service {

class HttpResponseResult : public Record {
    SERVICE_RECORD(HttpResponseResult)
  public:
    int32_t TagCode = 0;
};

class HttpResponseRoomListResult : public HttpResponseResult {
    SERVICE_RECORD(HttpResponseRoomListResult)
  public:
    int32_t pageTotal = 0;
    int32_t roomTotal = 0;
    JsonValue roomList;  // one JSON object per entry
};

class HttpLoginResult : public HttpResponseResult {
    SERVICE_RECORD(HttpLoginResult)
  public:
    int32_t userId = 0;
    Text token;
    Text nickname;
};

class HttpResponseUpdateResult : public HttpResponseResult {
    SERVICE_RECORD(HttpResponseUpdateResult)
  public:
    int32_t latestVersionCode = 0;
    Text latestVersionName;
    Text latestVersionDesc;
    int32_t checkResult = 0;  // 3: the update is required
};

// ---- result codes ----------------------------------------------------------

inline constexpr int32_t kTagCodeSuccess = 0;
// The account's token was superseded by a login elsewhere.
inline constexpr int32_t kTagCodeTokenSuperseded = 30001005;

inline constexpr int32_t kRegisterNameInUse = 1020103;
inline constexpr int32_t kRegisterDeviceLimit = 1020105;
inline constexpr int32_t kRegisterBlacklisted = 1020108;
inline constexpr int32_t kLoginWrongPassword = 1030102;
inline constexpr int32_t kLoginPartnerNotRegistered = 1070103;
inline constexpr int32_t kBindQQTaken = 1140102;
inline constexpr int32_t kBindQQAlreadyBound = 1140103;  // handled as success
inline constexpr int32_t kBindSinaWeiboTaken = 1150102;
inline constexpr int32_t kBindSinaWeiboAlreadyBound = 1150103;  // success, no announcement
inline constexpr int32_t kSubscribeAlreadySubscribed = 3170104;
inline constexpr int32_t kCancelNotSubscribed = 3180102;
inline constexpr int32_t kBuyMembershipLifetimeHolder = 5100105;
inline constexpr int32_t kBuyMembershipNoMoney = 5100106;
inline constexpr int32_t kBuyCarNoMoney = 5120101;
inline constexpr int32_t kPayPalDayLimit = 5040118;
inline constexpr int32_t kPayPalBlacklisted = 5040119;

// How an answer went, telling apart what the reply records cannot: no answer,
// an answer that is not a JSON object (which a reply record reads as code 0),
// the superseded token, success and any other code.
enum class AnswerKind { NoAnswer, Unreadable, TokenSuperseded, Success, Failure };

struct AnswerStatus {
    AnswerKind kind = AnswerKind::NoAnswer;
    int32_t tagCode = 0;  // the code read ("TagCode" absent reads as 0)
};

AnswerStatus classifyAnswer(const std::optional<std::string>& answer);

// The localization key shown for a prepaid card "errcode"; nothing for codes
// that are only logged.
std::optional<std::string> prepaidCardErrorKey(int32_t errcode);

}  // namespace service
