#pragma once
// The demo room's side: sofa seats, the car park, the audience and its
// administrators, today's fans, songs and adventures over the chat socket,
// and the user's cars, the album, the go-live notice and the performer's gift
// ranking over HTTP.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/fake/FakeService.h"

namespace demo {

// Frames the room pushes after a login: seats and car park.
std::vector<std::string> PanelEntryFrames(int roomId, const std::string& baseUrl);
// Answers of the chat server to one client frame (none when it is not a panel's).
std::vector<std::string> PanelReplies(const nlohmann::json& msg, int roomId, int userId,
                                      const std::string& baseUrl);
// The HTTP answers of the panels' requests.
void InstallPanelData(testsupport::FakeService& service);

}  // namespace demo
