#pragma once
// A key-value store kept as one JSON file, readable and writable only by the
// owner (mode 0600), written atomically (temporary file, then rename).

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace plat {

class JsonFileStore {
  public:
    explicit JsonFileStore(std::string fileName) : fileName_(std::move(fileName)) {}

    std::optional<nlohmann::json> Get(const std::string& key);
    void Set(const std::string& key, nlohmann::json value);
    void Remove(const std::string& key);
    bool Save();
    // Forgets what is in memory; the next access reads the file again from
    // `directory` (tests move the data folder).
    void Reopen(const std::string& directory);
    nlohmann::json Snapshot();

  private:
    void LoadLocked();
    std::string PathLocked();

    std::mutex mutex_;
    std::string fileName_;
    std::string directory_;
    bool loaded_ = false;
    bool dirty_ = false;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace plat
