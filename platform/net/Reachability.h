#pragma once
// Network reachability as the client asks it: is the internet reachable, and
// is a local (Wi-Fi) network reachable. Read from the machine's interfaces;
// SHOWROOM_REACHABILITY (wifi, wwan, none) or SetOverride() replaces the
// answer, for tests and for a demo on a machine with only a loopback network.

#include <optional>

namespace plat {

enum class NetworkStatus { NotReachable, ReachableViaWWAN, ReachableViaWiFi };

class Reachability {
  public:
    // Current status: the override when set, else the machine's interfaces
    // (an up, non-loopback interface with an address; Wi-Fi when it is a
    // wireless one).
    static NetworkStatus CurrentStatus();
    static bool isInternetReachable() { return CurrentStatus() != NetworkStatus::NotReachable; }
    static bool isLocalWiFiReachable() {
        return CurrentStatus() == NetworkStatus::ReachableViaWiFi;
    }

    static void SetOverride(std::optional<NetworkStatus> status);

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
