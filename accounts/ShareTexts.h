#pragma once
// The share texts built from the application's configured formats
// ("RoomShareString" with the performer's nickname, "RoomShareUrl" with the
// room id). The formats are configuration: they are filled by our own
// reader, so a stray placeholder can never read past what was given.

#include <string>
#include <vector>

namespace share_texts {

// Fills "%@", "%d" and "%i" in order with `args`; "%%" is a percent sign;
// a placeholder without an argument is left out.
std::string Fill(const std::string& format, const std::vector<std::string>& args);

std::string RoomShareString(const std::string& nickName);
std::string RoomShareUrl(int roomId);
// "（地址…）", the address part appended to posts.
std::string RoomUrlPart(int roomId);
// The text message body: the share text followed by the address part.
std::string MessageBody(const std::string& nickName, int roomId);

}  // namespace share_texts
