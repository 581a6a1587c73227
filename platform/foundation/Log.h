#pragma once
// Logging for the client and its platform layers. Lines go to standard error
// unless a sink is installed; tests install one to capture and assert lines.

#include <functional>
#include <string>
#include <string_view>

namespace plat {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using LogSink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;

// Writes one line: control characters and bytes that are not UTF-8 in the tag
// and the message become visible escapes ("\n", "\x1b"). Thread-safe.
void Log(LogLevel level, std::string_view tag, std::string_view message);

// printf-style convenience; the formatted text is passed to Log().
void Logf(LogLevel level, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Replaces the sink; returns the previous one. An empty sink restores stderr.
LogSink SetLogSink(LogSink sink);

// Lines below this level are dropped (default Info; SHOWROOM_LOG=debug lowers it).
void SetLogLevel(LogLevel level);
LogLevel GetLogLevel();

}  // namespace plat
