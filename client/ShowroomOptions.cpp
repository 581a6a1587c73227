/*
 * Reads the arguments once from left to right, each branch storing a value or returning nothing
 * with the reason in `error`. Options that exclude each other are compared after the loop, so
 * their order on the line does not matter.
 */
#include "client/ShowroomOptions.h"

#include <cstdlib>
#include <cstring>

namespace client {

const char* showroomUsage() {
    return "usage: showroom [--service URL] [--demo] [--window | --headless] [--tour]\n"
           "                [--screenshots DIR] [--seconds N] [--verbose] [LINK]\n"
           "       showroom --link-schemes\n";
}

std::optional<ShowroomOptions> parseShowroomOptions(int argc, char** argv, std::string& error) {
    ShowroomOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A value option standing last fails its own branch and ends in the final else as
        // incomplete.
        const bool hasValue = i + 1 < argc;
        if (arg == "--demo") {
            o.demo = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--window") {
            o.window = true;
        } else if (arg == "--tour") {
            o.tour = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--link-schemes") {
            o.linkSchemes = true;
        } else if (!arg.empty() && arg[0] != '-') {
            if (o.link) {
                error = "one link at a time";
                return std::nullopt;
            }
            o.link = arg;
        } else if (arg == "--service" && hasValue) {
            o.service = argv[++i];
            // rfind from position 0 matches at the start alone. The next word is taken whatever it
            // is, so `--service --demo` fails here.
            if (o.service->rfind("http://", 0) != 0 && o.service->rfind("https://", 0) != 0) {
                error = "--service needs an http:// or https:// address";
                return std::nullopt;
            }
        } else if (arg == "--screenshots" && hasValue) {
            o.screenshots = argv[++i];
        } else if (arg == "--seconds" && hasValue) {
            char* end = nullptr;
            double s = std::strtod(argv[++i], &end);
            // !(s > 0) also refuses NaN, which s <= 0 would let through. "5x" stops before its
            // end, and "inf" exceeds the limit of one day.
            if (!end || *end || !(s > 0) || s > 86400) {
                error = "--seconds needs a number of seconds above 0";
                return std::nullopt;
            }
            o.seconds = s;
        } else {
            error = "unknown or incomplete option: " + arg;
            return std::nullopt;
        }
    }
    if (o.demo && o.service) {
        error = "--demo and --service exclude each other";
        return std::nullopt;
    }
    if (o.tour && o.link) {
        error = "--tour and a link exclude each other";
        return std::nullopt;
    }
    if (o.window && o.headless) {
        error = "--window and --headless exclude each other";
        return std::nullopt;
    }
    return o;
}

bool wantsWindow(const ShowroomOptions& o, bool displayPresent) {
    // An explicit --window holds even without a display.
    return o.window || (!o.headless && displayPresent);
}

}  // namespace client
