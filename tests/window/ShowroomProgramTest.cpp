// The showroom program itself, in a window on an X server of the test's own:
// closing the window ends it at once. These measure the program's own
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

TEST_F(ShowroomProgram, ClosingTheWindowEndsItWithStatusZeroWithinTwoSeconds) {
    Start({"--demo"});  // a window by default: there is a display
    XInputDriver x(xvfb_.Display());
    ASSERT_TRUE(x.Connected());
    unsigned long win = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(win = x.FindWindow("Showroom")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(win, 0u) << "no window appeared";
    const auto closedAt = std::chrono::steady_clock::now();
    x.RequestClose(win);
    EXPECT_EQ(WaitForExit(2), 0);
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count(),
              2.0);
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
