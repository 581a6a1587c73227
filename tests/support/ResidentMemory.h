// The resident set of the test process, for tests that bound what hostile
// input may cost in memory.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>

namespace testsupport {

// The resident set of this process in bytes (0 where it cannot be read).
inline size_t ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0, resident = 0;
    int n = std::fscanf(f, "%lu %lu", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace testsupport
