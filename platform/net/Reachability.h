#pragma once
// Network reachability as the client asks it: is the internet reachable, and
// is a local (Wi-Fi) network reachable. Read from the machine's interfaces;
// SHOWROOM_REACHABILITY (wifi, wwan, none) or SetOverride() replaces the
// answer, for tests and for a demo on a machine with only a loopback network.

#include <optional>
#include <string>
#include <vector>

namespace plat {

enum class NetworkStatus { NotReachable, ReachableViaWWAN, ReachableViaWiFi };

class Reachability {
  public:
    // Current status: the override when set, else the machine's interfaces
    // (an up, running, non-loopback interface with an address; WWAN only
    // when every such interface is a modem or tethering link).
    static NetworkStatus CurrentStatus();
    static bool isInternetReachable() { return CurrentStatus() != NetworkStatus::NotReachable; }
    static bool isLocalWiFiReachable() {
        return CurrentStatus() == NetworkStatus::ReachableViaWiFi;
    }

    static void SetOverride(std::optional<NetworkStatus> status);

    // One network link of the machine, as the kernel describes it.
    struct Link {
        std::string name;     // interface name
        std::string devType;  // DEVTYPE of its uevent ("wlan", "wwan", ...), or empty
        int arpType = 1;      // ARPHRD_* of /sys/class/net/NAME/type
        bool wireless = false;
        bool usable = true;  // up, running, not loopback, with an address
    };
    // Only modem and tethering links count as the mobile network; wired and
    // wireless local links are the local (Wi-Fi) network, which wins when
    // both are there.
    static bool IsCellular(const Link& link);
    static NetworkStatus StatusOfLinks(const std::vector<Link>& links);

    // Tests: restores the previous override when it goes out of scope.
    class ScopedOverride {
      public:
        explicit ScopedOverride(NetworkStatus status);
        ~ScopedOverride();

      private:
        std::optional<NetworkStatus> previous_;
    };
};

}  // namespace plat
