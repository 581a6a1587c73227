// The showroom program started as its own process on an X server of the
// test's own, with a data and cache folder of its own.

#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"

namespace showroom_program {

namespace fs = std::filesystem;

class ShowroomProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(XvfbAvailable()) << "Xvfb is not installed (scripts/setup installs it)";
        ASSERT_TRUE(xvfb_.Start()) << xvfb_.Log();
        dir_ = fs::temp_directory_path() / ("showroom-window-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }
    void Start(std::vector<std::string> args) {
        args.insert(args.begin(), SHOWROOM_BINARY);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setenv("DISPLAY", xvfb_.Display().c_str(), 1);
            setenv("SHOWROOM_DATA_DIR", (dir_ / "data").c_str(), 1);
            setenv("SHOWROOM_CACHE_DIR", (dir_ / "caches").c_str(), 1);
            // The program as users run it: its pages drawn by the web engine.
            unsetenv("SHOWROOM_WEB_ENGINE");
            for (const auto& [name, value] : env_) setenv(name.c_str(), value.c_str(), 1);
            if (!stderrTo_.empty()) {
                const int fd = open(stderrTo_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) dup2(fd, 2);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // The exit status, or -1 when the program still runs after `seconds`.
    int WaitForExit(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (true) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    XvfbServer xvfb_;
    fs::path dir_;
    std::vector<std::pair<std::string, std::string>> env_;  // set in the program only
    fs::path stderrTo_;                                      // its error output, when set
    pid_t pid_ = -1;
};

}  // namespace showroom_program
