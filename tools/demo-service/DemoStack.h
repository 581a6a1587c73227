#pragma once
// The whole local demo service on 127.0.0.1 at free ports: the HTTP entrance
// and CDN with the canned data, the chat endpoint, and nginx serving the
// recorded stream over RTMP. Start points the client's settings at it.

#include <memory>
#include <string>

#include "tests/support/fake/FakeService.h"
#include "tests/support/rtmp/LivePublisher.h"
#include "tests/support/rtmp/NginxRtmpServer.h"
#include "tests/support/ws/WsTestServer.h"
#include "tools/demo-service/DemoChat.h"
#include "tools/demo-service/DemoPush.h"

namespace demo {

class DemoStack {
  public:
    // `fixturesDir` holds player/live.flv, the stream every live room plays,
    // and the gift fixtures.
    explicit DemoStack(std::string fixturesDir);
    ~DemoStack();
    DemoStack(const DemoStack&) = delete;
    DemoStack& operator=(const DemoStack&) = delete;

    // Starts the three servers and sets the client's hosts, the room lookup
    // the chat dispatcher and the push gateway to them; false with a one-line reason. The chat
    // pushes an event every `showInterval` seconds (0: only on login).
    bool Start(std::string& error, double showInterval = 1.5, int httpPort = 0);
    void Stop();

    testsupport::FakeService& service() { return service_; }
    support::WsTestServer& chat() { return chat_; }
    DemoPush& push() { return push_; }
    std::string BaseUrl() const { return service_.BaseUrl(); }
    // The live stream every room plays: the fixture published over and over,
    // its times running on, so a room's stream does not end.
    std::string StreamUrl() const { return rtmp_ ? rtmp_->LiveUrl("show") : std::string(); }

  private:
    std::string fixturesDir_;
    testsupport::FakeService service_;
    support::WsTestServer chat_;
    DemoPush push_;
    std::unique_ptr<NginxRtmpServer> rtmp_;
    std::unique_ptr<LivePublisher> publisher_;
    std::unique_ptr<DemoChat> chatScript_;
    std::string photoLibrary_;
};

}  // namespace demo
