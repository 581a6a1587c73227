/*
 * Answers two kinds of lookup, Bundle's Info values and Config's settings, and works out the
 * program's folders. Both lookups go through the same layers, highest first: values set in code,
 * the environment, then a map of built-in defaults overlaid with one section of the configuration
 * file. Bundle fills its map when constructed, Config when a lookup gets past the upper layers or
 * on Reload. Config takes Bundle's mutex while holding its own, so Bundle must not call Config
 * under its lock.
 */
#include "platform/foundation/Bundle.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/foundation/Config.h"
#include "platform/foundation/ConfigOverrides.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"

#ifndef SHOWROOM_DEFAULT_RESOURCES_DIR
#define SHOWROOM_DEFAULT_RESOURCES_DIR "resources"
#endif

namespace fs = std::filesystem;

namespace plat {
namespace {

const std::map<std::string, std::string>& BuiltInInfo() {
    static const std::map<std::string, std::string> info = {
        {"StoreID", "601"},
        {"CFBundleShortVersionString", "1.0.0"},
        {"CFBundleVersion", "10000"},
        {"CFBundleDisplayName", "Showroom HD"},
    };
    return info;
}

const std::map<std::string, std::string>& BuiltInSettings() {
    static const std::map<std::string, std::string> settings = {
        {config_keys::kApiHost, "http://127.0.0.1:8080"},
        {config_keys::kWebHost, "http://127.0.0.1:80"},
        {config_keys::kPayHost, "http://127.0.0.1:8080"},
        {config_keys::kSecondWebHost, "127.0.0.1"},
    };
    return settings;
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Takes the folder as an argument because Bundle calls this with its mutex held, where
// ResourcesDirectory() would deadlock. The result is an object in every case, since the callers
// use value(), which throws on other JSON types.
nlohmann::json ReadConfigFile(const std::string& resources) {
    std::string path = EnvOr("SHOWROOM_CONFIG", resources + "/config.json");
    // A file that cannot be opened is passed over silently; the warning below is for one that
    // opens but holds no JSON object.
    if (!std::ifstream(path, std::ios::binary)) return nlohmann::json::object();
    nlohmann::json j = ReadJsonFile(path).value_or(nlohmann::json());
    if (!j.is_object()) {
        Logf(LogLevel::Warning, "config", "ignoring unreadable configuration %s", path.c_str());
        return nlohmann::json::object();
    }
    return j;
}

// Overlays `obj` on `into`. Numbers and booleans are stored as their JSON text, so 601 becomes
// "601" and true becomes "true"; nulls, arrays and nested objects are skipped and leave the
// earlier value standing.
void MergeStrings(const nlohmann::json& obj, std::map<std::string, std::string>& into) {
    if (!obj.is_object()) return;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.value().is_string()) {
            into[it.key()] = it.value().get<std::string>();
        } else if (it.value().is_number() || it.value().is_boolean()) {
            into[it.key()] = it.value().dump();
        }
    }
}

// The mutex guards the other three fields. A load rebuilds `values` but leaves `overrides` alone.
struct Settings {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> overrides;
};

Settings& SettingsStore() {
    static Settings* s = new Settings();
    return *s;
}

// The caller holds s.mutex. Starting again from the defaults makes a key that was removed from the
// file fall back to its default.
void LoadSettingsLocked(Settings& s) {
    s.values = BuiltInSettings();
    MergeStrings(ReadConfigFile(Bundle::Main().ResourcesDirectory())
                     .value("settings", nlohmann::json::object()),
                 s.values);
    s.loaded = true;
}

}  // namespace

// Different keys can share a name: "a-b" and "a_b" both end in "A_B".
std::string EnvName(const std::string& prefix, const std::string& key) {
    std::string name = prefix;
    for (char c : key) {
        name += std::isalnum(static_cast<unsigned char>(c))
                    ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                    : '_';
    }
    return name;
}

std::string UserFolder(const char* xdgVariable, const char* underHome) {
    // The XDG rules ignore a relative path: it would name a folder of
    // whatever the working folder happens to be.
    const char* xdg = std::getenv(xdgVariable);
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/showroom";
    const char* home = std::getenv("HOME");
    // With HOME unset as well, "/.cache" gives "/tmp/.cache/showroom".
    return std::string(home && *home ? home : "/tmp") + underHome + "/showroom";
}

Bundle& Bundle::Main() {
    static Bundle* bundle = new Bundle();
    return *bundle;
}

Bundle::Bundle() {
    resources_ = EnvOr("SHOWROOM_RESOURCES", SHOWROOM_DEFAULT_RESOURCES_DIR);
    data_ = EnvOr("SHOWROOM_DATA_DIR", UserFolder("XDG_DATA_HOME", "/.local/share"));
    caches_ = EnvOr("SHOWROOM_CACHE_DIR", UserFolder("XDG_CACHE_HOME", "/.cache"));
    // No lock is needed here, as no other thread can reach the object before Main() returns it.
    LoadLocked();
}

// Except in the constructor, the caller holds mutex_. Values from SetInfoValue live in overrides_
// and so outlast a reload.
void Bundle::LoadLocked() {
    info_ = BuiltInInfo();
    MergeStrings(ReadConfigFile(resources_).value("info", nlohmann::json::object()), info_);
}

void Bundle::Reload() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
}

// Errors are not reported: the path comes back even if the folder could not be made, and the
// caller finds out on using it.
std::string Bundle::EnsureDir(const std::string& dir, bool priv) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Runs on each call, so a folder that already existed is narrowed to its owner too.
    if (priv) ::chmod(dir.c_str(), 0700);
    return dir;
}

std::string Bundle::ResourcesDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resources_;
}

std::string Bundle::DataDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return EnsureDir(data_, true);
}

std::string Bundle::CachesDirectory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return EnsureDir(caches_, false);
}

// Reads the Info values again for the new folder; settings that Config has already loaded stay
// until Config::Reload.
void Bundle::SetResourcesDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    resources_ = dir;
    LoadLocked();
}

void Bundle::SetDataDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = dir;
}

void Bundle::SetCachesDirectory(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    caches_ = dir;
}

std::string Bundle::PathForResource(const std::string& name) const {
    if (name.empty() || name.front() == '/') return {};
    fs::path rel(name);
    // Compares whole path parts, so "a..b" is accepted while "img/../x" is refused.
    for (const auto& part : rel) {
        if (part == "..") return {};
    }
    // ResourcesDirectory() locks mutex_, so this method must not hold it already.
    std::string full = ResourcesDirectory() + "/" + name;
    std::error_code ec;
    return fs::is_regular_file(full, ec) ? full : std::string();
}

std::optional<std::string> Bundle::InfoValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
    // Unlike in EnvOr, a variable set to nothing counts here and hides the file's value with an
    // empty string.
    if (const char* env = std::getenv(EnvName("SHOWROOM_INFO_", key).c_str()))
        return std::string(env);
    if (auto it = info_.find(key); it != info_.end()) return it->second;
    return std::nullopt;
}

std::string Bundle::InfoString(const std::string& key, const std::string& fallback) const {
    return InfoValue(key).value_or(fallback);
}

long long Bundle::InfoInteger(const std::string& key, long long fallback) const {
    auto v = InfoValue(key);
    if (!v) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    // strtoll leaves `end` at the start when it finds no number: "abc" and "" give the fallback,
    // while "12abc" gives 12.
    return end == v->c_str() ? fallback : n;
}

void Bundle::SetInfoValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    overrides_[key] = value;
}

// ---------------------------------------------------------------------------

std::optional<std::string> Config::Value(const std::string& key) {
    Settings& s = SettingsStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
    if (const char* env = std::getenv(EnvName("SHOWROOM_", key).c_str())) return std::string(env);
    // Comes after the two upper layers, so a key found there never causes the file to be read.
    if (!s.loaded) LoadSettingsLocked(s);
    if (auto it = s.values.find(key); it != s.values.end()) return it->second;
    return std::nullopt;
}

std::string Config::Get(const std::string& key, const std::string& fallback) {
    return Value(key).value_or(fallback);
}

// Parses as InfoInteger does, so a boolean from the file, stored as "true", gives the fallback.
long long Config::GetInteger(const std::string& key, long long fallback) {
    auto v = Value(key);
    if (!v) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    return end == v->c_str() ? fallback : n;
}

void Config::Set(const std::string& key, const std::string& value) {
    Settings& s = SettingsStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overrides[key] = value;
}

// Brings back whatever the environment, file or defaults hold for the key.
void Config::Clear(const std::string& key) {
    Settings& s = SettingsStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overrides.erase(key);
}

// Returns a copy made under the lock, so later Set calls do not change it.
std::map<std::string, std::string> ConfigOverrides() {
    Settings& s = SettingsStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.overrides;
}

// Overrides stay in force, and the environment needs no reload because Value reads it on each
// lookup.
void Config::Reload() {
    Settings& s = SettingsStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    LoadSettingsLocked(s);
}

}  // namespace plat
