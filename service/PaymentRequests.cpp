/*
 * Gives the payment requests their function codes and the tables that turn their members into JSON
 * keys. A constructor runs after its base's, so the code set furthest down the class chain is the
 * one that remains. Each table lists just the members its own class adds and points to its
 * parent's table, which is walked next. A table is built on the first call of Class() and then
 * shared; that build fetches the parent's table, so the order of the definitions here does not
 * matter.
 */
#include "service/PaymentRequests.h"

#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/JSONMapping.h"

namespace service {

HttpRequestPayParam::HttpRequestPayParam() {
    // Stays in force for a subclass that sets no code of its own, as with
    // HttpRequestUnionPayParam.
    FuncTag = "10005026";
}
SERVICE_CLASS(HttpRequestPayParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestPayParam, Int, payMoney),
              SERVICE_FIELD(HttpRequestPayParam, Int, userId))

HttpRequestShenZhouFuParam::HttpRequestShenZhouFuParam() {
    FuncTag = "10005017";
}
SERVICE_CLASS(HttpRequestShenZhouFuParam, HttpRequestPayParam,
              SERVICE_FIELD(HttpRequestShenZhouFuParam, Text, orderId),
              SERVICE_FIELD(HttpRequestShenZhouFuParam, Int, cardValue),
              SERVICE_FIELD(HttpRequestShenZhouFuParam, Text, cardCode),
              SERVICE_FIELD(HttpRequestShenZhouFuParam, Text, cardPwd),
              SERVICE_FIELD(HttpRequestShenZhouFuParam, Int, cardType))

HttpRequestIAPSuccessParam::HttpRequestIAPSuccessParam() {
    FuncTag = "10005023";
    // Replaces the 0 from the member's initializer; the caller can still change it before sending.
    paymentMode = 5;
}
// HttpRequestPayParam is not among the ancestors, so userId needs its own entry, and the sum
// travels as the Double amount instead of the integer payMoney.
SERVICE_CLASS(HttpRequestIAPSuccessParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Int, userId),
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Text, orderId),
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Double, amount),
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Int, paymentMode),
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Text, iphoneChargeId),
              SERVICE_FIELD(HttpRequestIAPSuccessParam, Int, referrerId))

HttpRequestUnionPayParam::HttpRequestUnionPayParam() {}
// Adds one key to the inherited payMoney and userId. The empty constructor above leaves the
// function code at 10005026.
SERVICE_CLASS(HttpRequestUnionPayParam, HttpRequestPayParam,
              SERVICE_FIELD(HttpRequestUnionPayParam, Int, referrerId))

HttpRequestUnionPayResultParam::HttpRequestUnionPayResultParam() {
    FuncTag = "10005027";
}
SERVICE_CLASS(HttpRequestUnionPayResultParam, HttpRequestParam,
              SERVICE_FIELD(HttpRequestUnionPayResultParam, Text, orderId))

HttpRequestAliPayParam::HttpRequestAliPayParam() {
    FuncTag = "10005028";
}
// No entries, since the keys come from the ancestors' tables. The definition is still required,
// because SERVICE_RECORD declares Class() and classInfo() calls it.
SERVICE_CLASS(HttpRequestAliPayParam, HttpRequestUnionPayParam)

HttpRequestIAPProdListParam::HttpRequestIAPProdListParam() {
    FuncTag = "10005034";
}
SERVICE_CLASS(HttpRequestIAPProdListParam, HttpRequestParam)

HttpRequestIAPParam::HttpRequestIAPParam() {
    FuncTag = "10005031";
}
// The parent's own table is empty, and its code 10005034 has been replaced by the constructor
// above.
SERVICE_CLASS(HttpRequestIAPParam, HttpRequestIAPProdListParam,
              SERVICE_FIELD(HttpRequestIAPParam, Int, userId),
              SERVICE_FIELD(HttpRequestIAPParam, Text, productId),
              SERVICE_FIELD(HttpRequestIAPParam, Int, referrerId))

HttpRequestIAPOKParam::HttpRequestIAPOKParam() {
    FuncTag = "10005032";
}
SERVICE_CLASS(HttpRequestIAPOKParam, HttpRequestIAPProdListParam,
              SERVICE_FIELD(HttpRequestIAPOKParam, Text, orderId),
              SERVICE_FIELD(HttpRequestIAPOKParam, Text, iphoneChargeId),
              SERVICE_FIELD(HttpRequestIAPOKParam, Text, receiptData),
              SERVICE_FIELD(HttpRequestIAPOKParam, Int, skipVerify))

HttpRequestPayPalParam::HttpRequestPayPalParam() {
    FuncTag = "10005901";
    paymentMode = 10;
}
// Walk order for this record: paymentMode, returnUrl, cancelUrl, then referrerId, then payMoney
// and userId, then the fields of HttpRequestParam.
SERVICE_CLASS(HttpRequestPayPalParam, HttpRequestUnionPayParam,
              SERVICE_FIELD(HttpRequestPayPalParam, Int, paymentMode),
              SERVICE_FIELD(HttpRequestPayPalParam, Text, returnUrl),
              SERVICE_FIELD(HttpRequestPayPalParam, Text, cancelUrl))

HttpRequestPayPalSuccessParam::HttpRequestPayPalSuccessParam() {
    FuncTag = "10005902";
    paymentMode = 10;
}
SERVICE_CLASS(HttpRequestPayPalSuccessParam, HttpRequestPayParam,
              SERVICE_FIELD(HttpRequestPayPalSuccessParam, Int, paymentMode),
              SERVICE_FIELD(HttpRequestPayPalSuccessParam, Text, orderId),
              SERVICE_FIELD(HttpRequestPayPalSuccessParam, Text, tokenPaypal),
              SERVICE_FIELD(HttpRequestPayPalSuccessParam, Text, payerId))

}  // namespace service
