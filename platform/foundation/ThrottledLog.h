#pragma once
// A warning that outside input can repeat at will (a junk frame, a refused
// message) is counted, and written at most once per interval with the number
// of times it happened: a flood must not fill the log, nor hide how large it
// was.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Log.h"

namespace plat {

class ThrottledLog {
  public:
    ThrottledLog(LogLevel level, const char* tag, std::string what, double interval = 1.0);
    // Writes what was counted and not yet written.
    ~ThrottledLog();
    ThrottledLog(const ThrottledLog&) = delete;
    ThrottledLog& operator=(const ThrottledLog&) = delete;

    // Counts one occurrence; `latest` describes it. A line is written when
    // the interval since the last line has passed (the first occurrence
    // writes at once): "<what>: <count> in <seconds> s, latest <latest>".
    // Occurrences not yet written are written once none has come for the
    // interval (a timer on the main run loop), and at the program's exit.
    // Any thread.
    void Note(const std::string& latest);
    // Writes the pending count now, if any.
    void Flush();

    uint64_t total() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Writes the pending counts of every throttled log now. Runs by itself when
// the program exits (std::exit or a return from main).
void FlushThrottledLogs();

}  // namespace plat
