#pragma once
// The user-defaults store: typed values by key, kept in one file in the data
// folder ("preferences.json", mode 0600), written on synchronize() and at exit.
// Secrets never go here: see CredentialStore.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/JsonFileStore.h"

namespace plat {

class UserDefaults {
  public:
    static UserDefaults& Standard();

    // Readers coerce as the platform did: numbers from numeric text, bools
    // from "YES"/"true"/non-zero; a missing key reads 0, false or nothing.
    long long integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    std::optional<std::vector<std::uint8_t>> dataForKey(const std::string& key);
    std::optional<nlohmann::json> arrayForKey(const std::string& key);
    std::optional<nlohmann::json> dictionaryForKey(const std::string& key);
    // Seconds since 1970.
    std::optional<double> dateForKey(const std::string& key);
    // Any stored value (bytes and dates in their tagged JSON form).
    std::optional<nlohmann::json> objectForKey(const std::string& key);

    void setIntegerForKey(long long value, const std::string& key);
    void setDoubleForKey(double value, const std::string& key);
    void setBoolForKey(bool value, const std::string& key);
    void setStringForKey(const std::string& value, const std::string& key);
    void setDataForKey(const std::vector<std::uint8_t>& value, const std::string& key);
    void setDateForKey(double secondsSince1970, const std::string& key);
    void setObjectForKey(const nlohmann::json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    bool synchronize();

    // Tests: drop what is in memory and read from `directory` from now on.
    void ReopenForTesting(const std::string& directory);

  private:
    UserDefaults();
    JsonFileStore store_;
};

// Secrets (passwords, partner access tokens) under the keys the client uses,
// in their own file ("credentials.json", mode 0600) apart from user defaults.
// Values are never logged.
class CredentialStore {
  public:
    static CredentialStore& Shared();

    std::optional<std::string> secretForKey(const std::string& key);
    void setSecretForKey(const std::string& value, const std::string& key);
    void removeSecretForKey(const std::string& key);
    bool synchronize();
    void ReopenForTesting(const std::string& directory);

  private:
    CredentialStore();
    JsonFileStore store_;
};

// Base64 for the bytes values of stored dictionaries.
std::string Base64Encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> Base64Decode(const std::string& text);

}  // namespace plat
