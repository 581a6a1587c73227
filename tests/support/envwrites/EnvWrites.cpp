/*
 * Puts its own setenv and unsetenv in front of the C library's: a call compares its variable with
 * the watched name, counts a match, then goes on to the real function. The count rises before the
 * real call, so a write that fails or changes nothing counts too.
 */
#include "tests/support/envwrites/EnvWrites.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<const char*> watched{nullptr};
std::atomic<int> writes{0};

void Count(const char* name) {
    const char* w = watched;
    if (name && w && std::strcmp(name, w) == 0) ++writes;
}

}  // namespace

namespace support {

void WatchEnvWrites(const char* name) {
    watched = name;
    writes = 0;
}

int EnvWrites() {
    return writes;
}

std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace support

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
    using Fn = int (*)(const char*, const char*, int);
    // RTLD_NEXT looks past this definition; calling setenv by name here would recurse.
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "setenv"));
    Count(name);
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) noexcept {
    using Fn = int (*)(const char*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "unsetenv"));
    Count(name);
    return real(name);
}
