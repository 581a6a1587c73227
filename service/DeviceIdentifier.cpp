/*
 * Derives a stable identifier by hashing one machine value: the first usable hardware address in
 * name order, else the machine id, else the host name. An override, guarded by the mutex, is
 * looked at first on each call; the hashed machine value is computed once and kept for the life of
 * the process.
 */
#include "service/DeviceIdentifier.h"

#include "platform/net/Digest.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace service {

namespace {

std::mutex gMutex;
std::string gOverride;

std::string readFirstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}

// "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; empty when the text is no address or
// the all-zero one.
std::string compactMac(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Twelve digits are six bytes; shorter and longer addresses are refused, and the caller goes
    // on to the next interface.
    if (hex.size() != 12 || hex == "000000000000") return {};
    return hex;
}

std::string machineValue() {
    namespace fs = std::filesystem;
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, and the fallbacks below still run.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator("/sys/class/net", ec))
        names.push_back(e.path().filename());
    // Directory order is unspecified; sorting makes the choice repeatable, for example "eth0"
    // before "wlan0".
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        if (n == "lo") continue;
        std::string mac = compactMac(readFirstLine(fs::path("/sys/class/net") / n / "address"));
        if (!mac.empty()) return mac;
    }
    // No hardware address: the machine id, else the host name, stay the same
    // across runs.
    std::string id = readFirstLine("/etc/machine-id");
    if (!id.empty()) return id;
    // Zero-filled and passed as one byte shorter, so the text stays terminated even if the name is
    // cut.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

}  // namespace

std::string md5Hex(const std::string& bytes) {
    return plat::Md5Hex(bytes);
}

std::string deviceIdentifier() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gOverride.empty()) return gOverride;
    }
    // Initialised by the first call that finds no override; the language makes this thread-safe.
    static const std::string id = md5Hex(machineValue());
    return id;
}

void setDeviceIdentifierOverride(const std::string& id) {
    std::lock_guard<std::mutex> lock(gMutex);
    gOverride = id;
}

}  // namespace service
