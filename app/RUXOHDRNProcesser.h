#pragma once
// Push notifications: binds the device's push token to the logged-in user (or
// the guest id) and acts on a notification's payload (an activity page, or a
// performer's room when live, else the performer's card).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class RUXOHDRNProcesser {
  public:
    using Token = std::vector<std::uint8_t>;
    RUXOHDRNProcesser();
    ~RUXOHDRNProcesser();

    void receiveDeviceToken(const Token& token);
    void bindUserWithDeviceToken(int userId, const Token& token);
    // The payload as the system delivers it (a JSON object). A notice for a
    // performer whose live check is under way adds nothing, and at most
    // kMaxLiveChecks checks run at once: notices come from outside at any
    // rate, and each check holds a thread for a server exchange. What is
    // dropped is counted in one log line a second.
    void processRemoteNotification(const nlohmann::json& payload);
    static constexpr std::size_t kMaxLiveChecks = 4;
    std::size_t liveChecksUnderWay() const { return checking_.size(); }

    // Lower-case hexadecimal of the token's bytes, in order.
    static std::string tokenText(const Token& token);

  private:
    void showLiveCheckResult(int id, bool live);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::set<int> checking_;  // performers whose live check is under way (main thread)
};
