#pragma once
// The showroom program's command line, parsed in one place.

#include <optional>
#include <string>

namespace client {

struct ShowroomOptions {
    std::optional<std::string> service;  // base URL of the service's three hosts
    bool demo = false;                   // run the bundled demo service
    bool headless = false;               // draw only into pictures, never open a window
    bool window = false;                 // open a desktop window (asked for explicitly)
    bool tour = false;                   // drive the app through its screens
    std::optional<std::string> screenshots;
    std::optional<double> seconds;  // in the room on a tour; else how long to run
    bool verbose = false;
    // A room link or a partner's return to open once launched (or to hand to
    // the client already running on the same data folder).
    std::optional<std::string> link;
    bool linkSchemes = false;  // print the schemes the client opens, one a line, and exit
};

// Nothing when the line is wrong; `error` then says why.
std::optional<ShowroomOptions> parseShowroomOptions(int argc, char** argv, std::string& error);
const char* showroomUsage();
// Whether the client opens a window: when asked to, or by default where a
// display is present and --headless was not given.
bool wantsWindow(const ShowroomOptions& options, bool displayPresent);

}  // namespace client
