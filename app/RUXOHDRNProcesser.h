#pragma once
// Push notifications: binds the device's push token to the logged-in user (or
// the guest id) and acts on a notification's payload (an activity page, or a
// performer's room when live, else the performer's card).

#include <cstdint>
#include <memory>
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
    // The payload as the system delivers it (a JSON object).
    void processRemoteNotification(const nlohmann::json& payload);

    // Lower-case hexadecimal of the token's bytes, in order.
    static std::string tokenText(const Token& token);

  private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
