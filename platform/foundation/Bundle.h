#pragma once
// The application's folders and its Info values.
//
// Folders: resources (read-only files shipped with the client), data
// (preferences, credentials), caches (downloads). Each can be moved by an
// environment variable (SHOWROOM_RESOURCES, SHOWROOM_DATA_DIR,
// SHOWROOM_CACHE_DIR) or, in tests, by the setters.
//
// Info values ("StoreID", "CFBundleShortVersionString", "CFBundleVersion",
// "RSA public key", the share texts, partner ids) come from built-in defaults,
// then the "info" object of resources/config.json, then environment variables
// named SHOWROOM_INFO_ plus the key in upper case with other characters as
// "_" (SHOWROOM_INFO_STOREID, SHOWROOM_INFO_RSA_PUBLIC_KEY).

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace plat {

class Bundle {
  public:
    static Bundle& Main();

    std::string ResourcesDirectory() const;
    std::string DataDirectory() const;    // created (mode 0700) on first use
    std::string CachesDirectory() const;  // created on first use

    void SetResourcesDirectory(const std::string& dir);
    void SetDataDirectory(const std::string& dir);
    void SetCachesDirectory(const std::string& dir);

    // Full path of a resource file, or empty when it does not exist. Names
    // are relative to the resources folder; absolute names and ".." are refused.
    std::string PathForResource(const std::string& name) const;

    std::optional<std::string> InfoValue(const std::string& key) const;
    std::string InfoString(const std::string& key, const std::string& fallback = {}) const;
    long long InfoInteger(const std::string& key, long long fallback = 0) const;
    void SetInfoValue(const std::string& key, const std::string& value);  // tests

    // Reloads config.json and the environment (tests, after moving folders).
    void Reload();

  private:
    Bundle();
    void LoadLocked();
    static std::string EnsureDir(const std::string& dir, bool priv);

    mutable std::mutex mutex_;
    std::string resources_, data_, caches_;
    std::map<std::string, std::string> info_;
    std::map<std::string, std::string> overrides_;
};

// The program's folder of one kind for this user: `$VARIABLE/showroom` when
// the variable holds an absolute path (a relative one is ignored, as the XDG
// rules say), else $HOME + `underHome` + "/showroom".
std::string UserFolder(const char* xdgVariable, const char* underHome);

// Environment variable name for a key: prefix + upper-case key, every other
// character "_".
std::string EnvName(const std::string& prefix, const std::string& key);

}  // namespace plat
