/*
 * Declares the account requests as plain records with public fields, arranged so that a request
 * needing the same fields as another derives from it and changes the function code. Inheritance
 * here shares fields and defaults, not meaning: a child is a different request, not a special case
 * of its parent. Numeric fields start at zero, so one left unset cannot be told from a real zero.
 */
#pragma once
// Request records: Account functions (10001xxx). Creation sets the function code
// and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"

namespace service {

class HttpCheckName : public HttpRequestParam {
    SERVICE_RECORD(HttpCheckName)
  public:
    HttpCheckName();

    Text username;
};

// Base of the login, open platform and unified login records as well, so a field or default added
// here reaches them all.
class HttpRequestRegisterParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestRegisterParam)
  public:
    HttpRequestRegisterParam();

    Text username;
    Text psword;
    // Zero only until the constructor body runs, which replaces it from the client settings.
    int32_t channel = 0;
    Text deviceUId;
};

class HttpRequestLoginParam : public HttpRequestRegisterParam {
    SERVICE_RECORD(HttpRequestLoginParam)
  public:
    HttpRequestLoginParam();
};

class HttpRequestChangePassword : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestChangePassword)
  public:
    HttpRequestChangePassword();

    Text newpwd;
    Text oldpwd;
    int32_t userId = 0;
};

// Also the parent of the open platform login and of the update after registration, which both take
// on its five fields.
class HttpRequestOpenPlatformRegisterParam : public HttpRequestRegisterParam {
    SERVICE_RECORD(HttpRequestOpenPlatformRegisterParam)
  public:
    HttpRequestOpenPlatformRegisterParam();

    Text uuid;
    Text nickname;
    int32_t openPlatform = 0;
    int32_t gender = 0;
    Text photo;
};

class HttpRequestOpenPlatformLoginParam : public HttpRequestOpenPlatformRegisterParam {
    SERVICE_RECORD(HttpRequestOpenPlatformLoginParam)
  public:
    HttpRequestOpenPlatformLoginParam();
};

class HttpRequestUpdateInfoAfterRegisterParam : public HttpRequestOpenPlatformRegisterParam {
    SERVICE_RECORD(HttpRequestUpdateInfoAfterRegisterParam)
  public:
    HttpRequestUpdateInfoAfterRegisterParam();

    int32_t userId = 0;
    Text followedIds;
};

// Stands apart from the registration record, so it carries no username, password or channel.
class HttpRequestGuestUIDParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestGuestUIDParam)
  public:
    HttpRequestGuestUIDParam();

    Text deviceUId;
};

class HttpRequestUnifiedLoginParam : public HttpRequestRegisterParam {
    SERVICE_RECORD(HttpRequestUnifiedLoginParam)
  public:
    HttpRequestUnifiedLoginParam();

    int32_t loginType = 0;
    // Declared anew, since this class does not descend from the open platform record that has a
    // uuid too.
    Text uuid;
};

class HttpRequestBindingQQParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestBindingQQParam)
  public:
    HttpRequestBindingQQParam();

    int32_t userId = 0;
    Text uuid;
    Text nickname;
};

class HttpRequestBindingSinaWeiboParam : public HttpRequestBindingQQParam {
    SERVICE_RECORD(HttpRequestBindingSinaWeiboParam)
  public:
    HttpRequestBindingSinaWeiboParam();
};

// Parent of two more requests that need nothing but the user's id.
class HttpRequestUnbindingQQParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestUnbindingQQParam)
  public:
    HttpRequestUnbindingQQParam();

    int32_t userId = 0;
};

class HttpRequestUnbindingSinaWeiboParam : public HttpRequestUnbindingQQParam {
    SERVICE_RECORD(HttpRequestUnbindingSinaWeiboParam)
  public:
    HttpRequestUnbindingSinaWeiboParam();
};

class HttprequestGetBindAccountParam : public HttpRequestUnbindingQQParam {
    SERVICE_RECORD(HttprequestGetBindAccountParam)
  public:
    HttprequestGetBindAccountParam();
};

// Holds the same single field as the unbinding record but does not derive from it, so changes
// there do not reach it.
class HttpRequestLogoutParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestLogoutParam)
  public:
    HttpRequestLogoutParam();

    int32_t userId = 0;
};

class HttpRequestQQVipInfoParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestQQVipInfoParam)
  public:
    HttpRequestQQVipInfoParam();

    int32_t userId = 0;
    double expireTime = 0;
};

}  // namespace service
