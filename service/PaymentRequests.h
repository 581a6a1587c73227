/*
 * Lays out the payment requests as a class tree in which a subclass takes over both the members
 * and the JSON keys of its bases. Each class declares its table through SERVICE_RECORD and needs a
 * matching SERVICE_CLASS in the .cpp file. A member's C++ name is its key, so renaming one changes
 * what is sent. A new member without a SERVICE_FIELD entry still compiles but is missing from the
 * JSON.
 */
#pragma once
// Request records: Deposit and in-app purchase functions (10005xxx). Creation sets the function
// code and the defaults; the caller fills the rest.

#include <string>

#include "service/HttpRequestParam.h"

namespace service {

class HttpRequestPayParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestPayParam)
  public:
    HttpRequestPayParam();

    int32_t payMoney = 0;
    int32_t userId = 0;
};

class HttpRequestShenZhouFuParam : public HttpRequestPayParam {
    SERVICE_RECORD(HttpRequestShenZhouFuParam)
  public:
    HttpRequestShenZhouFuParam();

    Text orderId;
    int32_t cardValue = 0;
    Text cardCode;
    Text cardPwd;
    int32_t cardType = 0;
};

class HttpRequestIAPSuccessParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestIAPSuccessParam)
  public:
    HttpRequestIAPSuccessParam();

    int32_t userId = 0;
    Text orderId;
    double amount = 0;
    // The constructor changes this to 5.
    int32_t paymentMode = 0;
    Text iphoneChargeId;
    int32_t referrerId = 0;
};

class HttpRequestUnionPayParam : public HttpRequestPayParam {
    SERVICE_RECORD(HttpRequestUnionPayParam)
  public:
    HttpRequestUnionPayParam();

    int32_t referrerId = 0;
};

class HttpRequestUnionPayResultParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestUnionPayResultParam)
  public:
    HttpRequestUnionPayResultParam();

    Text orderId;
};

// Same fields as its base; the function code is what differs.
class HttpRequestAliPayParam : public HttpRequestUnionPayParam {
    SERVICE_RECORD(HttpRequestAliPayParam)
  public:
    HttpRequestAliPayParam();
};

// Adds no fields, and also serves as the base of HttpRequestIAPParam and HttpRequestIAPOKParam.
class HttpRequestIAPProdListParam : public HttpRequestParam {
    SERVICE_RECORD(HttpRequestIAPProdListParam)
  public:
    HttpRequestIAPProdListParam();
};

class HttpRequestIAPParam : public HttpRequestIAPProdListParam {
    SERVICE_RECORD(HttpRequestIAPParam)
  public:
    HttpRequestIAPParam();

    int32_t userId = 0;
    Text productId;
    int32_t referrerId = 0;
};

class HttpRequestIAPOKParam : public HttpRequestIAPProdListParam {
    SERVICE_RECORD(HttpRequestIAPOKParam)
  public:
    HttpRequestIAPOKParam();

    Text orderId;
    Text iphoneChargeId;
    Text receiptData;
    int32_t skipVerify = 0;
};

class HttpRequestPayPalParam : public HttpRequestUnionPayParam {
    SERVICE_RECORD(HttpRequestPayPalParam)
  public:
    HttpRequestPayPalParam();

    int32_t paymentMode = 0;
    Text returnUrl;
    Text cancelUrl;
};

class HttpRequestPayPalSuccessParam : public HttpRequestPayParam {
    SERVICE_RECORD(HttpRequestPayPalSuccessParam)
  public:
    HttpRequestPayPalSuccessParam();

    // Becomes 10 in the constructor, as in HttpRequestPayPalParam; declared again here because the
    // base the two share, HttpRequestPayParam, does not have it.
    int32_t paymentMode = 0;
    Text orderId;
    Text tokenPaypal;
    Text payerId;
};

}  // namespace service
