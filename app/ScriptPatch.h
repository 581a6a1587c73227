#pragma once
// The script patch: at launch, the Lua package made for this version is
// fetched from the configured web host (waiting at most a short time for the
// network), checked, unpacked into its own caches folder when it changed, and
// its "start.lua" is run in a child process under system limits (see
// platform/lua/ScriptProcess.h). The launch goes on whatever the scripts do.
//
// A package is trusted through a signed manifest served beside it: its
// version, a serial number and the SHA-256 of the zip, signed with Ed25519.
// Only a package whose manifest verifies, names this version and carries a
// serial above the highest accepted one is unpacked; without a key
// configured, a package is used unsigned only when it came over https.
// A package whose run crashed, was killed, was ended from outside, was
// stopped by a bound or used more than half its processor time is
// remembered by its digest and never run again; so is one during whose run
// the app itself ended (a marker is kept while it runs). Folders of
// unpackings the app did not live to finish are removed at launch.

#include <optional>
#include <string>

#include "platform/lua/ScriptProcess.h"

class ScriptPatch {
  public:
    static constexpr const char* kPathTemplate = "/Share/iOSPatch/ipad/patch_";
    // The signed manifest lies beside the package under this suffix.
    static constexpr const char* kSignatureSuffix = ".sig";
    // Setting holding the hex Ed25519 public key manifests are signed with.
    static constexpr const char* kSigningKeySetting = "PatchSigningKey";
    // The longest the launch waits for the package's download; a download
    // still running then goes on in the background, and a package it brings
    // is used at the next launch.
    static constexpr double kDownloadWaitSeconds = 1.0;

    // What a manifest says.
    struct Manifest {
        std::string version;
        long long serial = 0;
        std::string sha256;  // lower-case hex of the zip's bytes
    };

    // The whole procedure; never fails the launch. Answers whether the
    // scripts ran to their end.
    static bool setupLua();
    // How the last setupLua's scripts ended, their result and log.
    static const plua::ScriptOutcome& lastOutcome();
    // The package address on the configured web host, or nothing when the
    // version cannot name a folder.
    static std::optional<std::string> packageUrl(const std::string& shortVersion);
    static std::string patchFolder(const std::string& shortVersion);

    // The manifest's text form ("version=..\nserial=..\nsha256=..\n").
    static std::string manifestText(const Manifest& manifest);
    // A signed manifest as served: the detached signature then the text.
    static std::string signManifest(const Manifest& manifest, const std::string& secretKey);
    // The manifest when `signedManifest` verifies under `publicKey` (raw key
    // bytes) and is well formed, else nothing.
    static std::optional<Manifest> openManifest(const std::string& signedManifest,
                                                const std::string& publicKey);

    // Tests: smaller bounds and waits.
    static void setProcessLimits(const plua::ScriptProcessLimits& limits);
    static void setDownloadWait(double seconds);
};
