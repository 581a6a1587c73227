/*
 * Tells whether the machine has a network, and of which kind, from its own interfaces and without
 * contacting a server. CurrentStatus answers with the override if there is one; otherwise
 * FromInterfaces walks the getifaddrs list, ReadLink adds what /sys/class/net says about each
 * candidate, and StatusOfLinks reduces them to one status. The override is a single process-wide
 * value behind OverrideMutex.
 */
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>

namespace plat {
namespace {

std::mutex& OverrideMutex() {
    static std::mutex m;
    return m;
}

// Call with OverrideMutex held, for as long as the reference is used. The environment is read on
// the first call only, and an unknown value counts as unset.
std::optional<NetworkStatus>& Override() {
    static std::optional<NetworkStatus> value = []() -> std::optional<NetworkStatus> {
        const char* env = std::getenv("SHOWROOM_REACHABILITY");
        if (!env) return std::nullopt;
        if (std::strcmp(env, "wifi") == 0) return NetworkStatus::ReachableViaWiFi;
        if (std::strcmp(env, "wwan") == 0) return NetworkStatus::ReachableViaWWAN;
        if (std::strcmp(env, "none") == 0) return NetworkStatus::NotReachable;
        return std::nullopt;
    }();
    return value;
}

// A file that is missing, unreadable or over 4096 bytes gives an empty string.
std::string ReadSysFile(const std::string& name, const char* file) {
    std::ifstream in("/sys/class/net/" + name + "/" + file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 4096 ? std::string() : text;
}

Reachability::Link ReadLink(const struct ifaddrs* it) {
    Reachability::Link link;
    link.name = it->ifa_name;
    // Interface names come from the kernel; never let one walk out of /sys.
    if (link.name.find('/') != std::string::npos || link.name.find("..") != std::string::npos) {
        link.usable = false;
        return link;
    }
    struct stat st;
    link.wireless = ::stat(("/sys/class/net/" + link.name + "/wireless").c_str(), &st) == 0;
    std::istringstream uevent(ReadSysFile(link.name, "uevent"));
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVTYPE=", 0) == 0) link.devType = line.substr(8);
    const std::string type = ReadSysFile(link.name, "type");
    // atoi stops at the newline, so "512\n" gives 512. Without a readable file the link counts as
    // Ethernet, type 1.
    link.arpType = type.empty() ? 1 : std::atoi(type.c_str());
    return link;
}

NetworkStatus FromInterfaces() {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return NetworkStatus::NotReachable;
    std::vector<Reachability::Link> links;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        // Entries may come without an address, so the null test has to precede the look at the
        // family below.
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP) || !(it->ifa_flags & IFF_RUNNING) ||
            (it->ifa_flags & IFF_LOOPBACK))
            continue;
        int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        // An interface with IPv4 and IPv6 addresses is listed twice, which does not change the
        // status.
        links.push_back(ReadLink(it));
    }
    ::freeifaddrs(list);
    return Reachability::StatusOfLinks(links);
}

}  // namespace

bool Reachability::IsCellular(const Link& link) {
    constexpr int kArpPpp = 512;
    if (link.devType == "wwan" || link.arpType == kArpPpp) return true;
    // Modems and phones tethered over USB or Bluetooth, by their drivers' names.
    for (const char* prefix : {"wwan", "ppp", "rmnet", "ccmni", "usb", "bnep"})
        if (link.name.rfind(prefix, 0) == 0) return true;
    return false;
}

// For ppp0 then eth0, the first sets WWAN and the second returns WiFi at once; the reverse order
// gives the same.
NetworkStatus Reachability::StatusOfLinks(const std::vector<Link>& links) {
    NetworkStatus status = NetworkStatus::NotReachable;
    for (const Link& link : links) {
        if (!link.usable) continue;
        if (!IsCellular(link)) return NetworkStatus::ReachableViaWiFi;
        status = NetworkStatus::ReachableViaWWAN;
    }
    return status;
}

NetworkStatus Reachability::CurrentStatus() {
    {
        std::lock_guard<std::mutex> lock(OverrideMutex());
        if (Override()) return *Override();
    }
    return FromInterfaces();
}

void Reachability::SetOverride(std::optional<NetworkStatus> status) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    Override() = status;
}

// Nested overrides must end in reverse order, as scopes do, for each to restore the right value.
Reachability::ScopedOverride::ScopedOverride(NetworkStatus status) {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    previous_ = Override();
    Override() = status;
}

Reachability::ScopedOverride::~ScopedOverride() {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    Override() = previous_;
}

}  // namespace plat
