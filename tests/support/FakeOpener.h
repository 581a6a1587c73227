#pragma once
// A stand-in for the desktop's opener: an "xdg-open" first on PATH that
// writes down every address it is started with and, while held, stays
// running until released. Restores PATH when it goes.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/UrlOpener.h"

namespace testsupport {

class FakeOpener {
  public:
    FakeOpener()
        : dir_(std::filesystem::temp_directory_path() /
               ("fake-opener-" + std::to_string(getpid()) + "-" + std::to_string(++Count()))) {
        namespace fs = std::filesystem;
        fs::create_directories(dir_);
        {
            std::ofstream script(dir_ / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened").string()
                   << "'\ni=0\nwhile [ -e '"
                   << (dir_ / "hold").string()
                   // Bounded, so a test killed while holding leaves no loop behind.
                   << "' ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done\n";
        }
        fs::permissions(dir_ / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (dir_.string() + ":" + savedPath_).c_str(), 1);
    }
    ~FakeOpener() {
        Hold(false);
        WaitUntilIdle();
        setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // While held, every opener started stays running.
    void Hold(bool hold) {
        if (hold)
            std::ofstream(dir_ / "hold").put('1');
        else
            std::filesystem::remove(dir_ / "hold");
    }
    // The addresses the openers were started with, in order, once `count`
    // of them have written (or after 10 s).
    std::vector<std::string> Opened(size_t count = 0) const {
        std::vector<std::string> lines;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            lines.clear();
            std::ifstream in(dir_ / "opened");
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < until);
        return lines;
    }
    // Waits (at most 10 s) until no opener runs; answers whether none does.
    static bool WaitUntilIdle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ui::DesktopOpenersRunning() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ui::DesktopOpenersRunning() == 0;
    }

  private:
    static int& Count() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir_;
    std::string savedPath_;
};

}  // namespace testsupport
