// The showroom program itself, in a window on an X server of the test's own:
// closing the window ends it promptly. These measure the program's own
// wall-clock time, so ctest runs them alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tests/window/ShowroomProgram.h"

namespace {

using showroom_program::ShowroomProgram;
namespace fs = std::filesystem;

// Closed once the program says it is up (its loop has run a second and kept
// up with its timers), it ends cleanly long before anything hung would: the
// bound is below every network time-out of the program (10 s), not what a
// quiet machine takes (well under a second), so a loaded machine cannot fail
// it while a shutdown that waits on a server or never ends still does.
TEST_F(ShowroomProgram, ClosingTheWindowEndsItPromptlyWithStatusZero) {
    const fs::path stats = dir_ / "loop-stats";
    env_.push_back({"SHOWROOM_LOOP_STATS", stats.string()});
    Start({"--demo"});  // a window by default: there is a display
    XInputDriver x(xvfb_.Display());
    ASSERT_TRUE(x.Connected());
    unsigned long win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(win = x.FindWindow("Showroom")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(win, 0u) << "no window appeared";
    // Up: a second of the loop's statistics in which no timer fell half a
    // second behind (the start-up's burst is over).
    auto up = [&] {
        std::ifstream in(stats);
        std::string word;
        double at = 0, lateMs = 0;
        unsigned long long wakes = 0;
        while (in >> word) {
            if (word == "stat" && in >> at >> lateMs >> wakes && lateMs < 500) return true;
            std::getline(in, word);
        }
        return false;
    };
    while (!up() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(up()) << "the program never said it was up";
    const auto closedAt = std::chrono::steady_clock::now();
    x.RequestClose(win);
    constexpr double kBound = 8;
    EXPECT_EQ(WaitForExit(kBound), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count(),
              kBound);
}

// Asked for a window where there is no display, the program says so and
// ends with status 1 instead of running in a window nobody can see. Without
// --verbose it says nothing below a warning, even of what it chose before
// anything else ran (the sound output on a machine without a sound device).
TEST(ShowroomProgramWithoutDisplay, AWindowAskedForEndsWithStatusOne) {
    const fs::path err =
        fs::temp_directory_path() / ("showroom-nodisplay-" + std::to_string(getpid()));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SHOWROOM_LOG");
        unsetenv("ALSOFT_DRIVERS");
        unsetenv("PULSE_SERVER");
        setenv("XDG_RUNTIME_DIR", (err.string() + ".data").c_str(), 1);
        setenv("SHOWROOM_DATA_DIR", (err.string() + ".data").c_str(), 1);
        setenv("SHOWROOM_CACHE_DIR", (err.string() + ".caches").c_str(), 1);
        if (!freopen(err.c_str(), "w", stderr)) _exit(126);
        execl(SHOWROOM_BINARY, SHOWROOM_BINARY, "--window", "--service", "http://127.0.0.1:1",
              "--seconds", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "still running after 30 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("cannot open a window"), std::string::npos) << text;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.rfind("I/", 0), 0u) << line;
        EXPECT_NE(line.rfind("D/", 0), 0u) << line;
    }
    fs::remove(err);
    fs::remove_all(err.string() + ".data");
    fs::remove_all(err.string() + ".caches");
}

}  // namespace
