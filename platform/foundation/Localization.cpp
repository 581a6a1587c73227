/*
 * Looks up display texts by key in a table read from a JSON resource on first use, and returns the
 * key itself when there is no text for it. One table serves the whole process, guarded by its own
 * mutex. It also records the keys found missing, until ReloadLocalization clears them and reads
 * the resource again.
 */
#include "platform/foundation/Localization.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"

namespace plat {
namespace {

struct Table {
    std::mutex mutex;
    bool loaded = false;
    std::map<std::string, std::string> texts;
    std::set<std::string> missing;
};

Table& TheTable() {
    // Never deleted, so code that runs during static destruction can still look up texts.
    static Table* t = new Table();
    return *t;
}

void LoadLocked(Table& t) {
    t.texts.clear();
    t.missing.clear();
    // Set even when the resource turns out to be missing, so lookups do not search for it each
    // time.
    t.loaded = true;
    std::string path = Bundle::Main().PathForResource("Localizable.json");
    if (path.empty()) return;
    nlohmann::json j = ReadJsonFile(path).value_or(nlohmann::json());
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.value().is_string()) t.texts[it.key()] = it.value().get<std::string>();
    }
}

}  // namespace

std::string Localized(const std::string& key) {
    Table& t = TheTable();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.loaded) LoadLocked(t);
        auto it = t.texts.find(key);
        if (it != t.texts.end()) return it->second;
        // Once per key: a screen asks for its texts at every layout.
        if (t.missing.size() >= 1000 || !t.missing.insert(key).second) return key;
    }
    // Logged after the lock is released, so other lookups need not wait for it.
    Logf(LogLevel::Warning, "text", "no display text for \"%.100s\"", key.c_str());
    return key;
}

std::vector<std::string> MissingLocalizations() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    return {t.missing.begin(), t.missing.end()};
}

void ReloadLocalization() {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    LoadLocked(t);
}

}  // namespace plat
