#include "app/ScriptPatch.h"

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/ZipArchive.h"
#include "platform/net/DownloadCache.h"
#include "service/HttpSyncRequest.h"

namespace fs = std::filesystem;

namespace {
// The version names a folder and a file: plain characters only.
bool IsPlainVersion(const std::string& v) {
    if (v.empty() || v.size() > 32 || v == "." || v == "..") return false;
    for (char c : v)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

std::optional<fs::file_time_type> ModificationDate(const std::optional<std::string>& path) {
    std::error_code ec;
    if (!path || !fs::exists(*path, ec)) return std::nullopt;
    auto t = fs::last_write_time(*path, ec);
    if (ec) return std::nullopt;
    return t;
}

std::optional<std::string> ReadBounded(const std::optional<std::string>& path, size_t maxBytes) {
    std::error_code ec;
    if (!path) return std::nullopt;
    const auto size = fs::file_size(*path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
    return bytes;
}

// The configured Ed25519 public key: nothing when none is set, an empty
// text when one is set but unusable (then no package is trusted).
std::optional<std::string> SigningKey() {
    auto hex = plat::Config::Value(ScriptPatch::kSigningKeySetting);
    if (!hex || hex->empty()) return std::nullopt;
    std::string key(crypto_sign_PUBLICKEYBYTES, '\0');
    size_t len = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex->data(),
                       hex->size(), nullptr, &len, nullptr) != 0 ||
        len != key.size()) {
        plat::Log(plat::LogLevel::Error, "patch", "signing key setting is malformed");
        return std::string();
    }
    return key;
}
}  // namespace

bool ScriptPatch::signatureValid(const std::string& package, const std::string& signature,
                                 const std::string& publicKey) {
    if (sodium_init() < 0) return false;
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.data()),
               reinterpret_cast<const unsigned char*>(package.data()), package.size(),
               reinterpret_cast<const unsigned char*>(publicKey.data())) == 0;
}

std::optional<std::string> ScriptPatch::packageUrl(const std::string& shortVersion) {
    if (!IsPlainVersion(shortVersion)) return std::nullopt;
    return plat::Config::Get(plat::config_keys::kWebHost) + kPathTemplate + shortVersion + ".zip";
}

std::string ScriptPatch::patchFolder(const std::string& shortVersion) {
    return (fs::path(plat::Bundle::Main().CachesDirectory()) / shortVersion).string();
}

bool ScriptPatch::setupLua() {
    const std::string version = plat::Bundle::Main().InfoString("CFBundleShortVersionString");
    auto url = packageUrl(version);
    if (!url) return false;
    const std::string folder = patchFolder(version);
    std::error_code ec;
    fs::create_directory(folder, ec);
    auto& cache = plat::DownloadCache::Shared();
    const auto before = ModificationDate(cache.PathForUrl(*url));
    auto stored = service::HttpSyncRequest::downloadToCacheWithUrl(*url);
    const auto after = ModificationDate(stored);
    bool changed = after && after != before;
    // With a key configured, only a package whose detached signature verifies
    // over the exact downloaded bytes is unpacked; a new signature for the
    // same bytes counts as a change too.
    if (after) {
        if (auto key = SigningKey()) {
            const std::string sigUrl = *url + kSignatureSuffix;
            const auto sigBefore = ModificationDate(cache.PathForUrl(sigUrl));
            auto sigPath = service::HttpSyncRequest::downloadToCacheWithUrl(sigUrl);
            const auto sigAfter = ModificationDate(sigPath);
            changed = changed || (sigAfter && sigAfter != sigBefore);
            auto package = ReadBounded(stored, plua::ZipArchive::kMaxTotalBytes);
            auto signature = ReadBounded(sigPath, 1024);
            if (changed && !(package && signature && signatureValid(*package, *signature, *key))) {
                plat::Log(plat::LogLevel::Error, "patch", "package signature does not verify");
                changed = false;
            }
        }
    }
    if (changed) {
        plua::ZipArchive zip;
        if (zip.UnzipOpenFile(*stored)) {
            if (!zip.UnzipFileTo(folder, true))
                plat::Log(plat::LogLevel::Warning, "patch", "package partly refused");
            zip.UnzipCloseFile();
        }
    }
    if (!fs::exists(fs::path(folder) / "start.lua", ec)) return false;
    // Modules come from the patch folder only (no ";;": no default path).
    setenv("LUA_PATH", (folder + "/?.lua;").c_str(), 1);
    return plua::LuaState::Shared().Start("start");
}
