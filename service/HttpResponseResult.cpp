/*
 * Registers the fields of the reply records, sorts an answer text into one of the AnswerKind
 * cases, and maps prepaid card codes to localization keys. The sorting parses the text itself and
 * reads only TagCode, so it needs no reply record.
 */
#include "service/HttpResponseResult.h"

#include <utility>

#include "service/JSONMapping.h"

namespace service {

// The replies below name this class as their parent and so share its TagCode.
SERVICE_ROOT_CLASS(HttpResponseResult, SERVICE_FIELD(HttpResponseResult, Int, TagCode))
SERVICE_CLASS(HttpResponseRoomListResult, HttpResponseResult,
              SERVICE_FIELD(HttpResponseRoomListResult, Int, pageTotal),
              SERVICE_FIELD(HttpResponseRoomListResult, Int, roomTotal),
              SERVICE_FIELD(HttpResponseRoomListResult, Array, roomList))
SERVICE_CLASS(HttpLoginResult, HttpResponseResult, SERVICE_FIELD(HttpLoginResult, Int, userId),
              SERVICE_FIELD(HttpLoginResult, Text, token),
              SERVICE_FIELD(HttpLoginResult, Text, nickname))
SERVICE_CLASS(HttpResponseUpdateResult, HttpResponseResult,
              SERVICE_FIELD(HttpResponseUpdateResult, Int, latestVersionCode),
              SERVICE_FIELD(HttpResponseUpdateResult, Text, latestVersionName),
              SERVICE_FIELD(HttpResponseUpdateResult, Text, latestVersionDesc),
              SERVICE_FIELD(HttpResponseUpdateResult, Int, checkResult))

AnswerStatus classifyAnswer(const std::optional<std::string>& answer) {
    AnswerStatus st;
    // The defaults already say NoAnswer with code 0.
    if (!answer) return st;
    auto dic = parseJSONObject(*answer);
    if (!dic) {
        // The code stays 0 here, the same number as success, so callers have to test kind and not
        // tagCode alone.
        st.kind = AnswerKind::Unreadable;
        return st;
    }
    // An object without the key reads as 0 and is therefore classed as Success.
    st.tagCode = jsonIntForKey(*dic, "TagCode", 0);
    // Tested apart from the other non-zero codes: 30001005 gives TokenSuperseded, while 1030102
    // gives Failure.
    if (st.tagCode == kTagCodeTokenSuperseded)
        st.kind = AnswerKind::TokenSuperseded;
    else if (st.tagCode == kTagCodeSuccess)
        st.kind = AnswerKind::Success;
    else
        st.kind = AnswerKind::Failure;
    return st;
}

std::optional<std::string> prepaidCardErrorKey(int32_t errcode) {
    static const std::pair<int32_t, const char*> kKeys[] = {
        {201, "CardPwdError"},     {202, "CardUsed"},
        {203, "CardPwdIllegal"},   {204, "CardTooMuchError"},
        {206, "CardSubmitBefore"}, {207, "CardTpyeError"},
        {208, "CardSerialError"},  {209, "CardNotAvailable"},
        {210, "CardInvalid"},      {211, "CardExpire"},
        {212, "CardPriceError"},   {213, "SpecialLocalCard"},
        {214, "ValueAddedCard"},   {216, "CardSystemMaintain"},
        {217, "CardAPIMaintain"},  {218, "OperatorSystemMaintain"},
        {219, "SystemBusy"},       {220, "UnknowError"},
        {221, "CardBeenExcuted"}};
    // Code 203 gives "CardPwdIllegal"; 205 and 215 lie inside the range but have no entry, so they
    // end in nothing, as does 0.
    for (const auto& [code, key] : kKeys)
        if (code == errcode) return std::string(key);
    return std::nullopt;
}

}  // namespace service
