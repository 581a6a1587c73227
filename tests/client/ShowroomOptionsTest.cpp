// The showroom program's command line: which display it uses, and the
// combinations it refuses.

#include <gtest/gtest.h>

#include <vector>

#include "client/ShowroomOptions.h"

namespace {

// Feeds short argument lists to parseShowroomOptions and checks the outcome against tables. A
// refused list must give no options and, in the first table, a message in error. Accepted options
// go on to wantsWindow, which is told by a flag whether a display is present, so both situations
// are tried on one machine. The second table looks at the link that may stand among the options.
struct Case {
    std::vector<const char*> args;
    bool accepted;
    bool windowWithDisplay;     // a window where a display is present
    bool windowWithoutDisplay;  // and where none is
};

TEST(ShowroomOptions, ChoosesTheWindowOrTheHeadlessDisplay) {
    const Case cases[] = {
        {{}, true, true, false},  // the default follows the display
        {{"--demo", "--tour"}, true, true, false},
        {{"--headless"}, true, false, false},
        {{"--window"}, true, true, true},  // asked for: tried even without one
        {{"--window", "--headless"}, false, false, false},
        {{"--headless", "--window"}, false, false, false},
        {{"--windowed"}, false, false, false},
    };
    for (const Case& c : cases) {
        // The parser gets a main-style array with the program's name in slot 0. The casts only fit
        // argv's type: the pointers lead to string literals, which must not be written to.
        std::vector<char*> argv{const_cast<char*>("showroom")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        std::string error;
        auto o = client::parseShowroomOptions(int(argv.size()), argv.data(), error);
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        // A mismatch ends the whole test here, because the lines below dereference o.
        ASSERT_EQ(o.has_value(), c.accepted) << line << error;
        if (!o) {
            EXPECT_FALSE(error.empty()) << line;
            continue;
        }
        // Refused rows have left the loop body by now, so their two window columns are not read.
        EXPECT_EQ(client::wantsWindow(*o, true), c.windowWithDisplay) << line;
        EXPECT_EQ(client::wantsWindow(*o, false), c.windowWithoutDisplay) << line;
    }
}

TEST(ShowroomOptions, TakesOneLinkBesideTheOptions) {
    struct LinkCase {
        std::vector<const char*> args;
        bool accepted;
        const char* link;  // nullptr: none
    };
    const LinkCase cases[] = {
        {{"gaxin.ruxo.room://12"}, true, "gaxin.ruxo.room://12"},
        {{"--demo", "--headless", "gaxin.ruxo.room://12"}, true, "gaxin.ruxo.room://12"},
        {{"--service", "http://h:1", "alixpay.1://x"}, true, "alixpay.1://x"},
        {{"--screenshots", "shots"}, true, nullptr},  // an option's value is no link
        {{"gaxin.ruxo.room://1", "gaxin.ruxo.room://2"}, false, nullptr},
        {{"--tour", "gaxin.ruxo.room://1"}, false, nullptr},
    };
    for (const LinkCase& c : cases) {
        std::vector<char*> argv{const_cast<char*>("showroom")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        std::string error;
        auto o = client::parseShowroomOptions(int(argv.size()), argv.data(), error);
        // The failure message uses args.back(), so a row in this table needs at least one
        // argument.
        ASSERT_EQ(o.has_value(), c.accepted) << c.args.back() << error;
        if (!o) continue;
        // "No link" becomes an empty string on both sides, since a std::string cannot be compared
        // with a null pointer.
        EXPECT_EQ(o->link.value_or(""), c.link ? c.link : "");
    }
}

}  // namespace
