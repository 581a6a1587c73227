// The whole tour in the program's window: every step's picture is read back
// from the window. It times nothing, so it runs beside other tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/Image.h"
#include "tests/window/ShowroomProgram.h"

namespace {

using showroom_program::ShowroomProgram;
namespace fs = std::filesystem;

TEST_F(ShowroomProgram, TourInTheWindowWritesTheWindowsPictures) {
    const fs::path shots = dir_ / "shots";
    // The window draws only what changed; here it also draws every frame
    // whole and says when the two differ.
    env_.push_back({"SHOWROOM_CHECK_DRAWING", "1"});
    stderrTo_ = dir_ / "errors.txt";
    Start({"--demo", "--window", "--tour", "--seconds", "2", "--screenshots", shots.string()});
    ASSERT_EQ(WaitForExit(240), 0);
    std::ifstream errors(stderrTo_);
    size_t mismatches = 0;
    std::string first;
    // Cairo antialiases and blends a level or two apart under a clip; a
    // missed view leaves its old picture, far more than that.
    for (std::string line; std::getline(errors, line);) {
        const size_t at = line.find("by up to ");
        if (line.find("differs from the whole tree") == std::string::npos || at == std::string::npos)
            continue;
        if (std::atoi(line.c_str() + at + 9) > 8 && ++mismatches <= 5) first += line + "\n";
    }
    EXPECT_EQ(mismatches, 0u) << "frames whose changed boxes missed pixels:\n" << first;
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(shots)) {
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        auto image = gfx::Image::FromFile(entry.path().string());
        ASSERT_NE(image, nullptr) << entry.path();
        EXPECT_EQ(image->PixelWidth(), 1024) << entry.path();
        EXPECT_EQ(image->PixelHeight(), 768) << entry.path();
    }
    EXPECT_GE(pictures, 7u);
}

}  // namespace
