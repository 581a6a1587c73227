/*
 * Builds share texts by filling configured formats through Fill, which copies arguments in without
 * scanning them again.
 */
#include "accounts/ShareTexts.h"

#include "platform/foundation/Bundle.h"

namespace share_texts {

std::string Fill(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end, or before an unknown letter, stays as it is: "5%" gives "5%".
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char c = format[i + 1];
        if (c == '%') {
            out += '%';
            ++i;
        } else if (c == '@' || c == 'd' || c == 'i') {
            if (next < args.size()) out += args[next];
            ++next;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string RoomShareString(const std::string& nickName) {
    return Fill(plat::Bundle::Main().InfoString("RoomShareString"), {nickName});
}

std::string RoomShareUrl(int roomId) {
    return Fill(plat::Bundle::Main().InfoString("RoomShareUrl"), {std::to_string(roomId)});
}

std::string RoomUrlPart(int roomId) {
    return Fill("（地址%@）", {RoomShareUrl(roomId)});
}

std::string MessageBody(const std::string& nickName, int roomId) {
    // The two formats joined make one format of the nickname and the room id.
    const auto& bundle = plat::Bundle::Main();
    // Placeholders inside the two inserted formats survive this first pass: "%@ live" and "x/%d"
    // give "%@ live（地址x/%d）", which the second pass fills with nickname, then id. The order of
    // arguments therefore matters.
    const std::string format = Fill(
        "%@（地址%@）", {bundle.InfoString("RoomShareString"), bundle.InfoString("RoomShareUrl")});
    return Fill(format, {nickName, std::to_string(roomId)});
}

}  // namespace share_texts
