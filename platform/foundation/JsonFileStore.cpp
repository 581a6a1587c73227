/*
 * Holds a JSON object in memory and reads its file on the first access that needs the values. Get,
 * Set, Remove and Snapshot take the mutex, call LoadLocked and then work on that object; a change
 * reaches the disk only through Save. The functions named Locked expect the caller to hold the
 * mutex, which is not recursive.
 */
#include "platform/foundation/JsonFileStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"

namespace plat {

namespace {
constexpr size_t kMaxStoreBytes = 64u << 20;
}

std::string JsonFileStore::PathLocked() {
    if (directory_.empty()) directory_ = Bundle::Main().DataDirectory();
    return directory_ + "/" + fileName_;
}

void JsonFileStore::LoadLocked() {
    if (loaded_) return;
    // Set before the file is tried, so a missing or refused file leaves an empty object and is not
    // tried again until Reopen.
    loaded_ = true;
    values_ = nlohmann::json::object();
    std::string path = PathLocked();
    RemoveStaleReplacements(path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxStoreBytes) {
        Logf(LogLevel::Warning, "defaults", "ignoring %s: not a regular file of sane size",
             fileName_.c_str());
        return;
    }
    // Values from outside are kept here a few levels down: room for them.
    nlohmann::json j = ReadJsonFile(path, 2 * kMaxJsonDepth).value_or(nlohmann::json());
    // A failed read arrives here as null, so it takes the same way out as valid JSON that is no
    // object.
    if (!j.is_object()) {
        Logf(LogLevel::Warning, "defaults", "ignoring unreadable %s", fileName_.c_str());
        return;
    }
    values_ = std::move(j);
}

std::optional<nlohmann::json> JsonFileStore::Get(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void JsonFileStore::Set(const std::string& key, nlohmann::json value) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
    values_[key] = std::move(value);
    dirty_ = true;
}

void JsonFileStore::Remove(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
    // Removing an absent key erases nothing and leaves the store unmarked.
    if (values_.erase(key)) dirty_ = true;
}

bool JsonFileStore::Save() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_ || !dirty_) return true;
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw.
    const std::string text = values_.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!ReplaceFile(PathLocked(), text)) {
        Logf(LogLevel::Error, "defaults", "cannot save %s", fileName_.c_str());
        return false;
    }
    // Cleared only after a successful write, so a failed Save is tried again by the next.
    dirty_ = false;
    return true;
}

void JsonFileStore::Reopen(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    directory_ = directory;
    loaded_ = false;
    dirty_ = false;
    values_ = nlohmann::json::object();
}

nlohmann::json JsonFileStore::Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadLocked();
    return values_;
}

}  // namespace plat
