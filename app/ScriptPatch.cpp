/*
 * Fetches a zip of Lua scripts for the running version, decides whether it may replace the one
 * already unpacked, and runs its start.lua in a child process. setupLua drives the work: it loads
 * the PatchState kept beside the version's folder, calls FetchWithin, hashes the zip, passes a
 * changed digest through Trusted, then unpacks and saves before it runs anything. The digest ties
 * the steps together, since it names what was unpacked, what the running marker holds and what the
 * bad list is searched for. SettingsMutex guards the limits and the download wait.
 */
#include "app/ScriptPatch.h"

#include <sodium.h>
#include <chrono>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SafeText.h"
#include "platform/lua/ZipArchive.h"
#include "platform/net/Digest.h"
#include "platform/net/DownloadCache.h"
#include "service/ClientSettings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "patch";
// Bounds the whole signed manifest, signature included; both the file read and openManifest hold
// to it.
constexpr size_t kMaxManifestBytes = 1024;
// When the list is full the oldest entry makes room: the 33rd distinct digest pushes out the
// first.
constexpr size_t kMaxBadDigests = 32;

// Function-local statics are built on first use, so a setter called during another file's static
// initialisation still finds them constructed.
std::mutex& SettingsMutex() {
    static std::mutex m;
    return m;
}
plua::ScriptProcessLimits& ProcessLimits() {
    static plua::ScriptProcessLimits limits;
    return limits;
}
double& DownloadWait() {
    static double wait = ScriptPatch::kDownloadWaitSeconds;
    return wait;
}
plua::ScriptOutcome& LastOutcome() {
    static plua::ScriptOutcome outcome;
    return outcome;
}

// The version names a folder and a file: plain characters only.
bool IsPlainVersion(const std::string& v) {
    // The name becomes a path component under the caches folder, so separators and the two dot
    // names must not pass: 1.2.3 is accepted, 1/2 is not.
    if (v.empty() || v.size() > 32 || v == "." || v == "..") return false;
    // isalnum is undefined for negative values other than EOF, hence the cast of each char.
    for (char c : v)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            return false;
    return true;
}

// Accepts one spelling only, because digests are compared as plain text and the same hash in
// capitals would count as another package.
bool IsHexDigest(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Missing, unreadable and too large all give nothing; the caller does not learn which.
std::optional<std::string> ReadBounded(const std::string& path, size_t maxBytes) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > maxBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file may have grown since its size was taken, so the limit is tested again on what was
    // read.
    if (bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    // The temporary file lies in the target's folder, so the rename stays on one file system and
    // swaps the text in one step; a reader sees the old text or the new, not half of one.
    const std::string tmp = path + ".new";
    {
        // The stream's scope ends before the rename, so the file is closed by then. A failed write
        // returns early and leaves the target as it was.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

// What the client keeps about a version's patch, beside its folder: the
// digest of the package unpacked there (nothing when none was unpacked by a
// complete, accepted unpacking), the highest serial accepted, and the
// digests of packages that misbehaved.
struct PatchState {
    std::string digest;
    long long serial = 0;
    std::deque<std::string> bad;

    bool isBad(const std::string& d) const {
        return std::find(bad.begin(), bad.end(), d) != bad.end();
    }
    // A digest already listed keeps its place, so a repeat neither grows the list nor renews its
    // age.
    void addBad(const std::string& d) {
        if (isBad(d)) return;
        bad.push_back(d);
        while (bad.size() > kMaxBadDigests) bad.pop_front();
    }

    // Reading is lenient: lines without '=', unknown keys and malformed digests are skipped. A
    // missing or oversized file gives the empty state, in which nothing counts as unpacked and the
    // serial is 0.
    static PatchState Load(const std::string& path) {
        PatchState s;
        // Save writes about 2.3 KB at most: 32 bad lines of 69 bytes make 2208, plus the digest
        // and serial lines.
        auto text = ReadBounded(path, 16 * 1024);
        if (!text) return s;
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "digest" && IsHexDigest(value)) s.digest = value;
            if (key == "serial") s.serial = std::strtoll(value.c_str(), nullptr, 10);
            if (key == "bad" && IsHexDigest(value)) s.addBad(value);
        }
        return s;
    }
    // Bad digests go out oldest first and Load appends them in file order, so the order in which
    // they are dropped survives a restart.
    bool Save(const std::string& path) const {
        std::string text = "digest=" + digest + "\nserial=" + std::to_string(serial) + "\n";
        for (const auto& d : bad) text += "bad=" + d + "\n";
        return WriteAtomically(path, text);
    }
};

// The configured Ed25519 public key: nothing when none is set, an empty
// text when one is set but unusable (then no package is trusted).
std::optional<std::string> SigningKey() {
    auto hex = plat::Config::Value(ScriptPatch::kSigningKeySetting);
    if (!hex || hex->empty()) return std::nullopt;
    std::string key(crypto_sign_PUBLICKEYBYTES, '\0');
    size_t len = 0;
    // The length test catches hex that decodes but is too short, such as 62 digits giving 31 bytes
    // where 32 are needed.
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex->data(),
                       hex->size(), nullptr, &len, nullptr) != 0 ||
        len != key.size()) {
        plat::Log(plat::LogLevel::Error, kTag, "signing key setting is malformed");
        return std::string();
    }
    return key;
}

// The package and its manifest, fetched off the main thread; the launch
// waits for them at most the download wait.
struct Fetch {
    // Guards the three fields below, which the download tasks write and the waiting launch reads.
    std::mutex mutex;
    std::condition_variable cv;
    // Downloads still running. The count drops whatever a download returned, so a failed one does
    // not hold the launch for the full wait.
    int pending = 0;
    std::optional<std::string> package;
    std::optional<std::string> manifest;
};

// False means the wait ran out, and both results are then untouched. True says only that the
// downloads ended, so the caller still has to test whether there is a package.
bool FetchWithin(const std::string& url, bool withManifest, double wait,
                 std::optional<std::string>* package, std::optional<std::string>* manifest) {
    // Shared ownership keeps the mutex and the slots alive for tasks that finish after this
    // function has returned.
    auto f = std::make_shared<Fetch>();
    // Set before any task is queued: counting up task by task could let the first one finish and
    // report completion too early.
    f->pending = withManifest ? 2 : 1;
    auto queue = plat::DispatchQueue::Global(plat::QueuePriority::High);
    // The download itself has the transport's whole time-out.
    const double timeout = std::max(wait, service::clientSettings().requestTimeout);
    auto start = [&](const std::string& address, std::optional<std::string> Fetch::*slot) {
        // Captured by value because the task may outlive this call; slot is a pointer to member
        // that names the field of Fetch to fill.
        queue->Async([f, address, slot, timeout] {
            auto path = plat::DownloadCache::Shared().Download(address, timeout);
            // Taken only after the download, so a slow transfer blocks neither the other task's
            // result nor the waiter's time-out.
            std::lock_guard<std::mutex> lock(f->mutex);
            (*f).*slot = std::move(path);
            if (--f->pending == 0) f->cv.notify_all();
        });
    };
    start(url, &Fetch::package);
    if (withManifest) start(url + ScriptPatch::kSignatureSuffix, &Fetch::manifest);
    std::unique_lock<std::mutex> lock(f->mutex);
    // The predicate is tested before sleeping, so downloads that are already done are not missed,
    // and a spurious wake-up does not end the wait.
    if (!f->cv.wait_for(lock, std::chrono::duration<double>(wait), [&] { return f->pending == 0; }))
        return false;
    *package = f->package;
    *manifest = f->manifest;
    return true;
}

// Folders an unpacking makes beside a version's folder before it takes the
// folder's place ("<version>.part-XXXXXX"): one left by an unpacking the app
// did not live to finish is removed at the next launch, once it is ten
// minutes old.
void RemoveUnfinishedUnpackings(const std::string& caches, const std::string& current) {
    static constexpr std::string_view kPart = ".part-";
    std::error_code ec;
    // Paths are collected first and removed after the walk, because deleting entries under a
    // running directory iterator makes what it visits next uncertain.
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(caches, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const size_t at = name.rfind(kPart);
        // Exactly six characters must follow the last ".part-" and a plain version must precede
        // it, as in 1.2.3.part-Ab12Cd. The running version's own folder is spared even if its name
        // has that shape.
        if (at == std::string::npos || name.size() != at + kPart.size() + 6 || name == current ||
            !IsPlainVersion(name.substr(0, at)))
            continue;
        // A young one may be another running copy's unpacking under way.
        std::error_code typeEc, timeEc;
        const auto written = fs::last_write_time(it->path(), timeEc);
        // symlink_status does not follow links, so a link to a directory is not taken for one. A
        // folder whose time cannot be read is left alone.
        if (it->symlink_status(typeEc).type() == fs::file_type::directory && !timeEc &&
            written < fs::file_time_type::clock::now() - std::chrono::minutes(10))
            stale.push_back(it->path());
    }
    for (const fs::path& path : stale) {
        fs::remove_all(path, ec);
        plat::Log(
            plat::LogLevel::Warning, kTag,
            "removed an unfinished unpacking: " + plat::EscapedText(path.filename().string(), 64));
    }
}

// Returns false so that setupLua can log and leave in one statement. A refusal also keeps the
// package unpacked earlier from running at this launch.
bool Refuse(const std::string& why) {
    plat::Log(plat::LogLevel::Error, kTag, "package refused: " + why + "; no script runs");
    return false;
}

// Whether a new package (its digest `digest`) may be unpacked; the serial it
// brings goes to *serial.
bool Trusted(const std::string& url, const std::string& version, const std::string& digest,
             const std::optional<std::string>& manifestPath, const PatchState& state,
             long long* serial, std::string* why) {
    *serial = state.serial;
    auto key = SigningKey();
    // An unsigned package leaves *serial at the stored value, so accepting one does not lower the
    // mark that a later signed package must exceed.
    if (!key) {
        // Without a key only the transport vouches for the package.
        if (url.rfind("https://", 0) == 0) return true;
        *why = "unsigned package over plain HTTP";
        return false;
    }
    // An unusable key refuses the package instead of falling back to the https rule, so a mistyped
    // setting does not switch signing off.
    if (key->empty()) {
        *why = "signing key setting is malformed";
        return false;
    }
    auto signedManifest =
        manifestPath ? ReadBounded(*manifestPath, kMaxManifestBytes) : std::nullopt;
    if (!signedManifest) {
        *why = "no signed manifest";
        return false;
    }
    // The signature is checked before any field is read, so the comparisons below work on values
    // that the key's holder signed.
    auto manifest = ScriptPatch::openManifest(*signedManifest, *key);
    if (!manifest) {
        *why = "manifest signature does not verify";
        return false;
    }
    if (manifest->version != version) {
        *why = "manifest is for version " + plat::EscapedText(manifest->version, 64);
        return false;
    }
    // The signature covers only the short text; this comparison extends it to the bytes of the
    // zip.
    if (manifest->sha256 != digest) {
        *why = "package does not match its manifest";
        return false;
    }
    // Equal is refused too: after serial 7 a manifest needs 8 or more, so an older signed package
    // cannot come back. The package already unpacked does not get here, because setupLua skips an
    // unchanged digest.
    if (manifest->serial <= state.serial) {
        *why = "manifest serial " + std::to_string(manifest->serial) +
               " is not above the last accepted " + std::to_string(state.serial);
        return false;
    }
    *serial = manifest->serial;
    return true;
}

}  // namespace

// These exact bytes are signed, and openManifest expects the same keys in the same order, so a
// change here needs the matching change there.
std::string ScriptPatch::manifestText(const Manifest& m) {
    return "version=" + m.version + "\nserial=" + std::to_string(m.serial) +
           "\nsha256=" + m.sha256 + "\n";
}

// Returns an empty string when the key has the wrong size or libsodium cannot start.
std::string ScriptPatch::signManifest(const Manifest& m, const std::string& secretKey) {
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    const std::string text = manifestText(m);
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    return sig + text;
}

std::optional<ScriptPatch::Manifest> ScriptPatch::openManifest(const std::string& signedManifest,
                                                               const std::string& publicKey) {
    // sodium_init returns 1 when it has run before, so only a negative value is a failure. At
    // least one byte of text must follow the signature.
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signedManifest.size() <= crypto_sign_BYTES || signedManifest.size() > kMaxManifestBytes)
        return std::nullopt;
    const std::string text = signedManifest.substr(crypto_sign_BYTES);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signedManifest.data()),
                                    reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(),
                                    reinterpret_cast<const unsigned char*>(publicKey.data())) != 0)
        return std::nullopt;
    // Exactly the three lines, in order.
    Manifest m;
    std::istringstream in(text);
    std::string version, serial, sha;
    if (!std::getline(in, version) || !std::getline(in, serial) || !std::getline(in, sha))
        return std::nullopt;
    // An empty fourth line counts as well, so one newline too many at the end is refused.
    std::string rest;
    if (std::getline(in, rest) || version.rfind("version=", 0) != 0 ||
        serial.rfind("serial=", 0) != 0 || sha.rfind("sha256=", 0) != 0)
        return std::nullopt;
    // The offsets are the prefix lengths: 8 for "version=", 7 for "sha256=" and "serial=".
    m.version = version.substr(8);
    m.sha256 = sha.substr(7);
    const std::string digits = serial.substr(7);
    // At most 18 digits stay below 10^18, which fits a 64-bit long long, so strtoll cannot
    // overflow. The digit test also rules out signs and spaces.
    if (digits.empty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !IsHexDigest(m.sha256))
        return std::nullopt;
    m.serial = std::strtoll(digits.c_str(), nullptr, 10);
    return m;
}

std::optional<std::string> ScriptPatch::packageUrl(const std::string& shortVersion) {
    if (!IsPlainVersion(shortVersion)) return std::nullopt;
    // Version 2.1 gives the host followed by /Share/iOSPatch/ipad/patch_2.1.zip.
    return plat::Config::Get(plat::config_keys::kWebHost) + kPathTemplate + shortVersion + ".zip";
}

// Does not check the version itself; setupLua calls packageUrl first and stops when that refuses
// the name.
std::string ScriptPatch::patchFolder(const std::string& shortVersion) {
    return (fs::path(plat::Bundle::Main().CachesDirectory()) / shortVersion).string();
}

// The reference is to the one stored outcome, which the next setupLua overwrites.
const plua::ScriptOutcome& ScriptPatch::lastOutcome() {
    return LastOutcome();
}

// setupLua copies the limits once near its start, so a change made after that counts from the next
// call.
void ScriptPatch::setProcessLimits(const plua::ScriptProcessLimits& limits) {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    ProcessLimits() = limits;
}

void ScriptPatch::setDownloadWait(double seconds) {
    std::lock_guard<std::mutex> lock(SettingsMutex());
    DownloadWait() = seconds;
}

bool ScriptPatch::setupLua() {
    // Cleared first, so that an early return does not leave the previous run's outcome to be read
    // as this one's.
    LastOutcome() = {};
    const std::string version = plat::Bundle::Main().InfoString("CFBundleShortVersionString");
    RemoveUnfinishedUnpackings(plat::Bundle::Main().CachesDirectory(), version);
    auto url = packageUrl(version);
    if (!url) return false;
    plua::ScriptProcessLimits limits;
    double wait = 0;
    {
        // Copied under a lock that is released before the download and the run, so a setter does
        // not wait for either.
        std::lock_guard<std::mutex> lock(SettingsMutex());
        limits = ProcessLimits();
        wait = DownloadWait();
    }
    const std::string folder = patchFolder(version);
    // State and marker lie beside the folder, not in it, so unpacking a new package does not touch
    // them.
    const std::string statePath = folder + ".state";
    const std::string markerPath = folder + ".running";
    PatchState state = PatchState::Load(statePath);
    std::error_code ec;

    // The app ended while a package ran at an earlier launch: that package
    // is not run again.
    if (fs::exists(markerPath, ec)) {
        auto digest = ReadBounded(markerPath, 128);
        if (digest && IsHexDigest(*digest)) {
            // The bad list is saved before the marker is removed. If the app ends between the two,
            // the next launch repeats the step and addBad ignores the duplicate.
            state.addBad(*digest);
            state.Save(statePath);
            plat::Log(plat::LogLevel::Error, kTag,
                      "the last launch ended while the patch ran; it will not run again");
        }
        fs::remove(markerPath, ec);
    }

    std::optional<std::string> stored, manifest;
    const bool fetched = FetchWithin(*url, SigningKey().has_value(), wait, &stored, &manifest);
    if (!fetched)
        plat::Log(plat::LogLevel::Warning, kTag, "package download is slow; not waited for");
    // Without an answer in time, or without a network and a stored copy, the
    // package unpacked earlier stands.
    if (fetched && stored) {
        auto bytes = ReadBounded(*stored, plua::ZipArchive::kMaxTotalBytes);
        if (!bytes) return Refuse("package too large or unreadable");
        const std::string digest = plat::Sha256Hex(*bytes);
        // An unchanged digest skips the trust check and the unpacking; the test after this block
        // still keeps it from running if it is on the bad list.
        if (digest != state.digest) {
            if (state.isBad(digest)) return Refuse("it misbehaved at an earlier run");
            long long serial = 0;
            std::string why;
            if (!Trusted(*url, version, digest, manifest, state, &serial, &why)) return Refuse(why);
            plua::ZipArchive zip;
            if (!zip.UnzipOpenFile(*stored)) return Refuse("not a zip archive");
            if (!zip.UnzipFileTo(folder, true)) return Refuse(zip.lastError());
            zip.UnzipCloseFile();
            // Recorded only once the unpacking has succeeded. A failure leaves the old serial in
            // force, so the same manifest can be accepted at the next launch.
            state.digest = digest;
            state.serial = serial;
            state.Save(statePath);
        }
    }
    // Only a folder this client unpacked whole, from a package that never
    // misbehaved, is run.
    if (state.digest.empty() || state.isBad(state.digest)) return false;
    if (!fs::is_regular_file(fs::path(folder) / "start.lua", ec)) return false;

    // The order matters: marker, run, saved verdict, then removal of the marker. Removing it
    // before the verdict is saved would open a gap in which the app could end and forget a bad
    // package.
    WriteAtomically(markerPath, state.digest);
    plua::ScriptOutcome outcome = plua::RunScriptInChild(folder, "start", limits);
    for (const std::string& line : outcome.log) plat::Log(plat::LogLevel::Info, kTag, line);
    if (outcome.ending != plua::ScriptOutcome::Ending::Finished)
        plat::Log(plat::LogLevel::Error, kTag,
                  std::string("scripts ") + plua::EndingName(outcome.ending) +
                      (outcome.error.empty() ? "" : ": " + outcome.error));
    if (outcome.overspent()) {
        char used[96];
        std::snprintf(used, sizeof used, "scripts used %.2f s of their %.0f s of processor time",
                      outcome.cpuSeconds, outcome.cpuLimitSeconds);
        plat::Log(plat::LogLevel::Error, kTag, used);
    }
    // The verdict and the return value are separate: misbehaved decides about later launches,
    // while setupLua's answer depends on the ending alone.
    if (outcome.misbehaved()) {
        state.addBad(state.digest);
        state.Save(statePath);
        plat::Log(plat::LogLevel::Error, kTag, "this package will not run again");
    }
    fs::remove(markerPath, ec);
    // Taken before outcome is moved from.
    const bool finished = outcome.ending == plua::ScriptOutcome::Ending::Finished;
    LastOutcome() = std::move(outcome);
    return finished;
}
