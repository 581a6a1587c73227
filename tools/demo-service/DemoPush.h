#pragma once
// The demo service's push gateway, in the platform push servers' stead: a
// device that registers gets its token back, and every payload sent goes to
// every registered device (see platform/push/PushService.h for the frames).

#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/ws/WsTestServer.h"

namespace demo {

class DemoPush {
  public:
    bool Start();
    void Stop();
    std::string Url() const { return server_.Url("/push"); }
    // The token the gateway gives a device: its id's bytes, at most 32, as
    // hexadecimal.
    static std::string TokenFor(const std::string& deviceId);
    // Sends the payload to the registered devices; false when none is.
    bool Send(const nlohmann::json& payload);
    size_t Registrations() const { return server_.Received().size(); }

  private:
    support::WsTestServer server_;
};

}  // namespace demo
