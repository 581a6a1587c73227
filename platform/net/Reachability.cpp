#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <mutex>
#include <string_view>

namespace plat {

namespace {
std::mutex gMutex;
std::optional<NetworkStatus> gOverride;

bool IsMobileInterface(std::string_view name) {
    return name.rfind("wwan", 0) == 0 || name.rfind("ppp", 0) == 0 || name.rfind("rmnet", 0) == 0;
}
}  // namespace

NetworkStatus Reachability::CurrentStatus() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gOverride) return *gOverride;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkStatus::NotReachable;
    bool local = false, mobile = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) ||
            (a->ifa_flags & IFF_LOOPBACK))
            continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        if (IsMobileInterface(a->ifa_name))
            mobile = true;
        else
            local = true;
    }
    freeifaddrs(list);
    if (local) return NetworkStatus::ReachableViaWiFi;
    if (mobile) return NetworkStatus::ReachableViaWWAN;
    return NetworkStatus::NotReachable;
}

void Reachability::SetOverride(std::optional<NetworkStatus> status) {
    std::lock_guard<std::mutex> lock(gMutex);
    gOverride = status;
}

}  // namespace plat
