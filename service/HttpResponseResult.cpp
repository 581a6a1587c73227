#include "service/HttpResponseResult.h"

#include <algorithm>
#include <array>
#include <utility>

#include "service/JSONMapping.h"

namespace service {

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

bool callerTestsTokenSuperseded(int32_t funcTag) {
    static constexpr std::array<int32_t, 13> kFunctions = {
        10001005, 10003001, 10003002, 10003015, 10004001, 10004002, 10005001,
        10005002, 10005010, 10005012, 10005021, 10005022, 10007001};
    return std::find(kFunctions.begin(), kFunctions.end(), funcTag) != kFunctions.end();
}

AnswerStatus classifyAnswer(const std::optional<std::string>& answer) {
    AnswerStatus st;
    if (!answer) return st;
    auto dic = parseJSONObject(*answer);
    if (!dic) {
        st.kind = AnswerKind::Unreadable;
        return st;
    }
    st.tagCode = jsonIntForKey(*dic, "TagCode", 0);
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
    for (const auto& [code, key] : kKeys)
        if (code == errcode) return std::string(key);
    return std::nullopt;
}

Text PhotoUploadAnswer::thumbnail(const std::string& sizeName) const {
    if (!thumbUrl.is_array()) return std::nullopt;
    for (const auto& e : thumbUrl) {
        if (!e.is_object()) continue;
        if (auto t = jsonTextForKey(e, sizeName.c_str())) return t;
    }
    return std::nullopt;
}

std::optional<PhotoUploadAnswer> readPhotoUploadAnswer(const Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    PhotoUploadAnswer a;
    a.rc = jsonIntForKey(answer, "rc", -1);
    auto body = answer.find("body");
    if (body != answer.end() && body->is_object()) {
        a.fileId = jsonIntForKey(*body, "fileId", 0);
        a.fileUrl = jsonTextForKey(*body, "fileUrl");
        auto thumbs = body->find("thumbUrl");
        if (thumbs != body->end() && thumbs->is_array()) a.thumbUrl = *thumbs;
    }
    return a;
}

}  // namespace service
