/*
 * Points the sound library at its null output when the environment names no driver and neither a
 * sound server nor /dev/snd is found.
 */
#include "platform/audio/OutputDriver.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/Log.h"

namespace plat::audio {

namespace {

constexpr const char* kDrivers = "ALSOFT_DRIVERS";

bool PathExists(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

}  // namespace

void ChooseOutputDriver() {
    // A variable set to an empty string also counts as a choice and is kept.
    if (std::getenv(kDrivers)) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string rt = runtime ? runtime : "";
    const bool soundServer = std::getenv("PULSE_SERVER") || PathExists(rt + "/pulse/native") ||
                             PathExists(rt + "/pipewire-0");
    if (soundServer || PathExists("/dev/snd")) return;
    plat::Log(plat::LogLevel::Info, "sound", "no sound device: sound goes to the null output");
    ::setenv(kDrivers, "null", 0);
}

}  // namespace plat::audio
