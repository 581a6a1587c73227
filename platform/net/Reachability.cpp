#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace plat {
namespace {

std::mutex& OverrideMutex() {
    static std::mutex m;
    return m;
}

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

bool IsWireless(const char* name) {
    std::string path = std::string("/sys/class/net/") + name + "/wireless";
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

NetworkStatus FromInterfaces() {
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return NetworkStatus::NotReachable;
    NetworkStatus status = NetworkStatus::NotReachable;
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if (IsWireless(it->ifa_name)) {
            status = NetworkStatus::ReachableViaWiFi;
            break;
        }
        status = NetworkStatus::ReachableViaWWAN;
    }
    ::freeifaddrs(list);
    return status;
}

}  // namespace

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
