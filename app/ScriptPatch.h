#pragma once
// The script patch: at launch, the Lua package made for this version is
// fetched from the configured web host, unpacked into its own caches folder
// when it changed, and its "start.lua" is run through the scripting bridge.

#include <optional>
#include <string>

class ScriptPatch {
  public:
    static constexpr const char* kPathTemplate = "/Share/iOSPatch/ipad/patch_";
    // The whole procedure; never fails the launch. Answers whether a script ran.
    static bool setupLua();
    // The package address on the configured web host, or nothing when the
    // version cannot name a folder.
    static std::optional<std::string> packageUrl(const std::string& shortVersion);
    static std::string patchFolder(const std::string& shortVersion);
};
