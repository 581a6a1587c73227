#pragma once
// The demo service's chat endpoint: a WebSocket server that logs a guest or
// user into a room, tells it where the stream is, and pushes a few chat
// lines, gifts and room events, as the service's chat server would.

#include <string>

#include "tests/support/ws/WsTestServer.h"

namespace demo {

// Installs the chat script on `server`; the media address sent after login
// is `rtmpUrl`.
void InstallDemoChat(support::WsTestServer& server, const std::string& rtmpUrl);

}  // namespace demo
