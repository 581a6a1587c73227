/*
 * Builds a small zip of Lua scripts, signs a manifest for it with a fresh key pair and serves
 * both. The signature covers the manifest and the manifest carries the zip's SHA-256, so changing
 * either the package or its description breaks the chain. The public key goes into Config last,
 * after both files are being served, and an early failure leaves that setting untouched.
 */
#include "tools/demo-service/DemoPatch.h"

#include <sodium.h>

#include <chrono>

#include "platform/foundation/Config.h"
#include "platform/net/Digest.h"
#include "tests/support/zip/ZipBytes.h"

namespace demo {

bool InstallDemoPatch(testsupport::FakeService& service, const std::string& version) {
    // sodium_init gives 1 when the library is already initialised, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return false;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // start.lua requires greeting.lua, so the two belong together. kDemoPatchResult is pasted into
    // a single-quoted Lua string and must hold no quote or backslash.
    const std::string zip = testsupport::ZipBytes({
        {"start.lua",
         "local greeting = require 'greeting'\n"
         "print(greeting.text)\n"
         "return '" +
             std::string(kDemoPatchResult) + "'\n"},
        // Words handed over by a coroutine, as a script may: each one is
        // charged to the sandbox's budget.
        {"greeting.lua",
         "local words = coroutine.wrap(function()\n"
         "  for _, w in ipairs({'hello', 'from', 'the', 'demo', 'patch'}) do\n"
         "    coroutine.yield(w)\n"
         "  end\n"
         "end)\n"
         "local t = {}\n"
         "for w in words do t[#t + 1] = w end\n"
         "return { text = table.concat(t, ' ') }\n"},
    });
    if (zip.empty()) return false;
    // Serials only go up: the clock's seconds always do for a demo.
    const auto serial = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string manifest = "version=" + version + "\nserial=" + std::to_string(serial) +
                                 "\nsha256=" + plat::Sha256Hex(zip) + "\n";
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         sk);
    // The secret key has done its work after this one signature, so it is wiped from the stack.
    sodium_memzero(sk, sizeof sk);
    const std::string path = "/Share/iOSPatch/ipad/patch_" + version + ".zip";
    service.SetStaticFile(path, zip);
    // The raw signature comes first at its fixed length of crypto_sign_BYTES, so the manifest text
    // starts right after it.
    service.SetStaticFile(path + ".sig", sig + manifest);
    // Two hex digits for each key byte, plus one for the terminating NUL that sodium_bin2hex
    // writes.
    char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
    plat::Config::Set("PatchSigningKey", hex);
    return true;
}

}  // namespace demo
