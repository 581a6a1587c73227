#pragma once
// Alipay payment stand-in: hands a signed order to the (simulated) Alipay
// client, reads the client's return address, and checks the RSA-SHA1
// signature of its result text against the merchant's public key.

#include <optional>
#include <string>

namespace alipay {

// What the pay call answers.
inline constexpr int kPayHandedOver = 0;
inline constexpr int kPayClientMissing = 1;
inline constexpr int kPayBadSignature = 2;

struct PayResult {
    int statusCode = 0;      // 9000 paid, 6001 left by the user, others failed
    std::string resultText;  // the signed text: partner="..."&...&success="true"
    std::string signType;    // "RSA"
    std::string signature;   // base64 of the RSA-SHA1 signature of resultText
};

class AlipayClient {
  public:
    static AlipayClient& shared();

    // Starts the payment of a signed order; `scheme` is where the client returns.
    int pay(const std::string& signData, const std::string& scheme);
    // Reads a return address ("alixpay...://safepay/?status=..&result=..&sign_type=..&sign=..").
    static std::optional<PayResult> parseReturnURL(const std::string& url);

    // Simulation: what the next pay call answers, and the orders handed over.
    int nextPayAnswer = kPayHandedOver;
    std::string lastSignData, lastScheme;
};

// True only when `signatureBase64` is a valid RSA-SHA1 (PKCS#1 v1.5)
// signature of `text` under the PEM or bare base64 public key.
bool verifyRSASHA1(const std::string& text, const std::string& signatureBase64,
                   const std::string& publicKey);

// Percent-decoding of a query value ("+" stays as it is).
std::string percentDecode(const std::string& s);

}  // namespace alipay
