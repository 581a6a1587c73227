#include "app/ScriptPatch.h"

#include <cstdlib>
#include <filesystem>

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
}  // namespace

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
    if (after && after != before) {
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
