#pragma once
// A binary that links this has setenv and unsetenv that count the writes of
// one watched variable on their way to the C library's own.

#include <optional>
#include <string>

namespace support {

// Watches `name` (a string that outlives the test) from now on, count 0.
void WatchEnvWrites(const char* name);
int EnvWrites();
std::optional<std::string> GetEnv(const char* name);

}  // namespace support
