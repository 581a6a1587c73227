// The leak check's suppressions name third-party functions that allocate for
// themselves, never a whole library: our callbacks run under GLib's dispatch,
// GObject's signals and the web engine, so a pattern that matched any frame
// of those would hide every leak of ours made from a timer or a signal. The
// probe leaks one object from each such callback; run with the suppressions
// the sanitizer build uses, the report must name each of them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

// Runs the probe with the leak check's options of this process (the
// sanitizer script's) and the given suppression file.
ProbeRun RunProbe(const std::string& suppressions) {
    const char* inherited = std::getenv("LSAN_OPTIONS");
    std::string options = inherited ? inherited : "";
    options += (options.empty() ? "" : ":") + std::string("suppressions=") + suppressions;
    const auto out = std::filesystem::temp_directory_path() /
                     ("leak-probe-" + std::to_string(::getpid()) + ".txt");
    const std::string command =
        "LSAN_OPTIONS='" + options + "' '" LEAK_PROBE "' > '" + out.string() + "' 2>&1";
    ProbeRun run;
    run.status = std::system(command.c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    std::filesystem::remove(out);
    return run;
}

bool Reported(const std::string& output, const std::string& function) {
    return output.find("in " + function) != std::string::npos ||
           output.find("::" + function) != std::string::npos;
}

const char* const kLeakingCallbacks[] = {"LeakFromGLibTimeout", "LeakFromObjectSignal",
                                         "LeakFromEngineSignal"};

TEST(LeakSuppressions, LeaksOfOurCallbacksUnderLibrariesAreReported) {
    const ProbeRun run = RunProbe(SHOWROOM_SOURCE_DIR "/tests/sanitizer-suppressions.txt");
    ASSERT_NE(run.output.find("probe: "), std::string::npos) << run.output;
    ASSERT_EQ(run.output.find("never"), std::string::npos) << run.output;
    const bool engine = run.output.find("no web engine here") == std::string::npos;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << run.output;
    for (const char* function : kLeakingCallbacks) {
        if (!engine && std::string(function) == "LeakFromEngineSignal") continue;
        EXPECT_TRUE(Reported(run.output, function)) << function << " hidden:\n" << run.output;
    }
}

// The probe's leaks do come through those libraries: a pattern naming them
// hides every one (so the test above would catch a suppression of that kind).
TEST(LeakSuppressions, LibraryPatternsWouldHideThem) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("leak-libraries-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        std::ifstream ours(SHOWROOM_SOURCE_DIR "/tests/sanitizer-suppressions.txt");
        out << ours.rdbuf() << "\nleak:libglib\nleak:libgobject\nleak:libWPEWebKit\n";
    }
    const ProbeRun run = RunProbe(file.string());
    std::filesystem::remove(file);
    ASSERT_NE(run.output.find("probe: "), std::string::npos) << run.output;
    for (const char* function : kLeakingCallbacks)
        EXPECT_FALSE(Reported(run.output, function)) << function << " shown:\n" << run.output;
}

}  // namespace
