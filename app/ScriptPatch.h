#pragma once
// The script patch: at launch, the Lua package made for this version is
// fetched from the configured web host, unpacked into its own caches folder
// when it changed, and its "start.lua" is run through the scripting bridge,
// which keeps the scripts in a sandbox.

#include <optional>
#include <string>

class ScriptPatch {
  public:
    static constexpr const char* kPathTemplate = "/Share/iOSPatch/ipad/patch_";
    // The detached Ed25519 signature of a package lies beside it.
    static constexpr const char* kSignatureSuffix = ".sig";
    // Setting holding the hex Ed25519 public key packages must be signed with;
    // without it packages are used unsigned.
    static constexpr const char* kSigningKeySetting = "PatchSigningKey";
    // The whole procedure; never fails the launch. Answers whether a script ran.
    static bool setupLua();
    // The package address on the configured web host, or nothing when the
    // version cannot name a folder.
    static std::optional<std::string> packageUrl(const std::string& shortVersion);
    static std::string patchFolder(const std::string& shortVersion);
    static bool signatureValid(const std::string& package, const std::string& signature,
                               const std::string& publicKey);
};
