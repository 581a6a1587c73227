#pragma once
// Whether the network can be reached, and whether through a local network
// (Wi-Fi or wired) rather than a mobile one, from the machine's interfaces.

#include <optional>

namespace plat {

enum class NetworkStatus { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

class Reachability {
  public:
    static NetworkStatus CurrentStatus();
    static bool IsReachable() { return CurrentStatus() != NetworkStatus::NotReachable; }
    static bool IsLocalWiFi() { return CurrentStatus() == NetworkStatus::ReachableViaWiFi; }

    // Tests: answers `status` until cleared with nothing.
    static void SetOverride(std::optional<NetworkStatus> status);
};

}  // namespace plat
