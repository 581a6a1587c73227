/*
 * Hashes a byte string in one OpenSSL call and spells the digest as lower-case hexadecimal text.
 */
#include "platform/net/Digest.h"

#include <openssl/evp.h>

namespace plat {
namespace {

std::string HexDigest(const EVP_MD* kind, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, kind, nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // The high four bits come first, so byte 167 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) {
    return HexDigest(EVP_md5(), bytes);
}

// Gives 64 digits, the length DownloadCache expects in its file names.
std::string Sha256Hex(const std::string& bytes) {
    return HexDigest(EVP_sha256(), bytes);
}

}  // namespace plat
