#include "platform/foundation/Log.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/foundation/SafeText.h"

namespace plat {
namespace {

// Never destroyed: lines written at exit (the throttled logs' last counts)
// still find them.
std::mutex& SinkMutex() {
    static auto* m = new std::mutex;
    return *m;
}

LogSink& Sink() {
    static auto* sink = new LogSink;
    return *sink;
}

LogLevel InitialLevel() {
    const char* env = std::getenv("SHOWROOM_LOG");
    if (env && std::strcmp(env, "debug") == 0) return LogLevel::Debug;
    if (env && std::strcmp(env, "warning") == 0) return LogLevel::Warning;
    if (env && std::strcmp(env, "error") == 0) return LogLevel::Error;
    return LogLevel::Info;
}

LogLevel& Level() {
    static LogLevel level = InitialLevel();
    return level;
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "D";
        case LogLevel::Info:
            return "I";
        case LogLevel::Warning:
            return "W";
        case LogLevel::Error:
            return "E";
    }
    return "?";
}

bool Printable(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

void Log(LogLevel level, std::string_view tag, std::string_view message) {
    // Texts from outside end up in lines: a line break or a terminal's
    // control sequence in them must not forge a line or reach the terminal.
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (level < Level()) return;
    // A caller's own line end is the end of the line, not text to escape.
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    std::string safeTag, safeMessage;
    if (!Printable(tag)) tag = safeTag = EscapedText(tag, SIZE_MAX);
    if (!Printable(message)) message = safeMessage = EscapedText(message, SIZE_MAX);
    if (Sink()) {
        Sink()(level, tag, message);
        return;
    }
    std::fprintf(stderr, "%s/%.*s: %.*s\n", LevelName(level), static_cast<int>(tag.size()),
                 tag.data(), static_cast<int>(message.size()), message.data());
}

void Logf(LogLevel level, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, args);
        text.resize(static_cast<size_t>(n));
    }
    va_end(args);
    Log(level, tag, text);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    LogSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void SetLogLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    Level() = level;
}

LogLevel GetLogLevel() {
    std::lock_guard<std::mutex> lock(SinkMutex());
    return Level();
}

}  // namespace plat
