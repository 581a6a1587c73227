/*
 * Sets up one patch version, 1.0.0, whose number ties together the bundle's version, the patch
 * folder, the package's URL and the served paths. After SetUp a test publishes a package with
 * Serve or ServeSigned, calls Launch and reads Outcome. TearDown takes back the key setting, the
 * limits and the files.
 */
#pragma once
// A patch host for the launch tests: serves packages with manifests signed by
// a key the test made and configured, and launches through the real path.

#include <sodium.h>

#include <filesystem>
#include <string>

#include "ShellTestSupport.h"
#include "app/ScriptPatch.h"
#include "platform/foundation/Config.h"
#include "platform/net/Digest.h"
#include "platform/net/DownloadCache.h"

class PatchTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", "1.0.0");
        // Has to come before ForgetEverything, which builds the paths it removes from this folder.
        folder = ScriptPatch::patchFolder("1.0.0");
        ForgetEverything();
        // libsodium returns 1 when it is already initialised, as in a second test of the same
        // process, so only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
        plat::Config::Set(ScriptPatch::kSigningKeySetting, KeyHex());
        // Small bounds keep the hostile cases quick.
        limits.cpuSeconds = 1;
        limits.deadlineSeconds = 2;
        limits.lua.maxBytes = 4u << 20;
        limits.lua.maxInstructions = 2'000'000;
        ScriptPatch::setProcessLimits(limits);
    }
    void TearDown() override {
        plat::Config::Clear(ScriptPatch::kSigningKeySetting);
        ScriptPatch::setProcessLimits({});
        ForgetEverything();
        ShellTest::TearDown();
    }
    // The patch folder, what the client keeps beside it, and stored downloads.
    void ForgetEverything() {
        // With an error code these calls report failures instead of throwing; a file that was
        // never there is no problem.
        std::error_code ec;
        for (const char* suffix : {"", ".state", ".running"})
            std::filesystem::remove_all(folder + suffix, ec);
        auto& cache = plat::DownloadCache::Shared();
        const std::string url = *ScriptPatch::packageUrl("1.0.0");
        std::filesystem::remove(cache.PathForUrl(url), ec);
        std::filesystem::remove(cache.PathForUrl(url + ScriptPatch::kSignatureSuffix), ec);
    }
    std::string KeyHex() const {
        // Two hex digits per byte and the closing zero: a 32-byte key needs 65 characters.
        char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
        return hex;
    }
    std::string SecretKey() const {
        // The length is passed because key bytes may be zero, which would end a C string early.
        return std::string(reinterpret_cast<const char*>(sk), sizeof sk);
    }
    std::string SignedManifest(const std::string& zip, long long serial,
                               const std::string& version = "1.0.0") const {
        return ScriptPatch::signManifest({version, serial, plat::Sha256Hex(zip)}, SecretKey());
    }
    // Serves `zip` with a manifest of the next serial.
    void Serve(const std::string& zip) { ServeSigned(zip, SignedManifest(zip, ++serial)); }
    // Takes package and manifest separately, so a test can pair a package with a manifest made for
    // other bytes.
    void ServeSigned(const std::string& zip, const std::string& manifest) {
        service.SetStaticFile(kPath, zip);
        service.SetStaticFile(kSigPath, manifest);
    }
    bool Launch() { return ScriptPatch::setupLua(); }
    const plua::ScriptOutcome& Outcome() const { return ScriptPatch::lastOutcome(); }

    static constexpr const char* kPath = "/Share/iOSPatch/ipad/patch_1.0.0.zip";
    static constexpr const char* kSigPath = "/Share/iOSPatch/ipad/patch_1.0.0.zip.sig";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // Serve raises it before use: the first manifest has serial 1, the next 2.
    long long serial = 0;
    std::string folder;
    plua::ScriptProcessLimits limits;
};
