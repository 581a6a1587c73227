#pragma once
// A warning that outside input can repeat at will (a junk frame, a refused
// message) is counted, and written at most once per interval with the number
// of times it happened: a flood must not fill the log.

#include <cstdint>
#include <string>

#include "platform/foundation/Log.h"

namespace plat {

class ThrottledLog {
  public:
    ThrottledLog(LogLevel level, const char* tag, std::string what, double interval = 1.0)
        : level_(level), tag_(tag), what_(std::move(what)), interval_(interval) {}
    // Writes what was counted and not yet written.
    ~ThrottledLog() { Flush(); }
    ThrottledLog(const ThrottledLog&) = delete;
    ThrottledLog& operator=(const ThrottledLog&) = delete;

    // Counts one occurrence; `latest` describes it. A line is written when
    // the interval since the last line has passed (the first occurrence
    // writes at once): "<what>: <count> in <seconds> s, latest <latest>".
    void Note(const std::string& latest);
    // Writes the pending count now, if any.
    void Flush();

    uint64_t total() const { return total_; }

  private:
    void Write();

    LogLevel level_;
    const char* tag_;
    std::string what_;
    double interval_;
    bool logged_ = false;
    double lastLine_ = 0;
    double firstPending_ = 0;
    uint64_t pending_ = 0;
    uint64_t total_ = 0;
    std::string latest_;
};

}  // namespace plat
