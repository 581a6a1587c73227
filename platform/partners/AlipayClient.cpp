/*
 * Takes a payment order in and a return address back, then checks the result with OpenSSL. The
 * order is only recorded, and the answer comes from a preset field. parseReturnURL splits the
 * address into a status, a result text and a signature without judging them; whether the last two
 * belong together is decided by verifyRSASHA1, which needs them already percent-decoded. Bad input
 * is answered with nullopt or false.
 */
#include "platform/partners/AlipayClient.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

namespace alipay {

namespace {

constexpr size_t kMaxUrl = 64 * 1024;
// Bounds the public key and also the stripped base64 text, which keeps the int casts below in
// range.
constexpr size_t kMaxKey = 16 * 1024;

std::optional<std::vector<unsigned char>> base64Decode(const std::string& in) {
    std::string clean;
    for (char c : in)
        if (c != '\n' && c != '\r' && c != ' ') clean += c;
    if (clean.empty() || clean.size() % 4 != 0 || clean.size() > kMaxKey) return std::nullopt;
    std::vector<unsigned char> out(clean.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            int(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: 172 characters
    // ending in one '=' decode to 129 bytes, of which 128 are kept.
    size_t pad = 0;
    if (clean.back() == '=') ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(size_t(n) - pad);
    return out;
}

// Returns the first field called `name`; a missing field and an empty one both give an empty
// string. Fields are split before decoding, so an escaped %26 stays inside its value.
std::string queryValue(const std::string& query, const std::string& name) {
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(pos, end - pos);
        // Comparing the '=' too keeps a search for sign from stopping at sign_type=RSA.
        if (part.compare(0, name.size() + 1, name + "=") == 0)
            return percentDecode(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return {};
}

}  // namespace

std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // %3D becomes '='. An escape that is cut short or not hexadecimal is copied unchanged, so
        // stoi gets two hex digits each time.
        if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) &&
            isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

AlipayClient& AlipayClient::shared() {
    static AlipayClient client;
    return client;
}

int AlipayClient::pay(const std::string& signData, const std::string& scheme) {
    lastSignData = signData;
    lastScheme = scheme;
    return nextPayAnswer;
}

std::optional<PayResult> AlipayClient::parseReturnURL(const std::string& url) {
    if (url.size() > kMaxUrl || url.rfind("alixpay", 0) != 0) return std::nullopt;
    size_t q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string query = url.substr(q + 1);
    PayResult r;
    std::string status = queryValue(query, "status");
    // One to six digits keep stoi from throwing or overflowing: 9000 passes, -1 rejects the whole
    // address.
    if (status.empty() || status.size() > 6 ||
        status.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    r.statusCode = std::stoi(status);
    r.resultText = queryValue(query, "result");
    r.signType = queryValue(query, "sign_type");
    r.signature = queryValue(query, "sign");
    return r;
}

bool verifyRSASHA1(const std::string& text, const std::string& signatureBase64,
                   const std::string& publicKey) {
    if (publicKey.empty() || publicKey.size() > kMaxKey || signatureBase64.empty()) return false;
    auto sig = base64Decode(signatureBase64);
    if (!sig || sig->empty()) return false;
    std::string pem = publicKey;
    if (pem.find("-----BEGIN") == std::string::npos) {
        std::string body;
        // A bare key becomes PEM lines of 64 characters; 216 characters make three full lines and
        // one of 24.
        for (size_t i = 0; i < publicKey.size(); i += 64) body += publicKey.substr(i, 64) + "\n";
        pem = "-----BEGIN PUBLIC KEY-----\n" + body + "-----END PUBLIC KEY-----\n";
    }
    // The BIO reads `pem` in place, so `pem` has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())),
                                                  BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1)
        return false;
    if (EVP_DigestVerifyUpdate(ctx.get(), text.data(), text.size()) != 1) return false;
    // A mismatch gives 0 and an error may give a negative value, so only 1 counts as valid.
    return EVP_DigestVerifyFinal(ctx.get(), sig->data(), sig->size()) == 1;
}

}  // namespace alipay
