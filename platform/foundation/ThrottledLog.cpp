#include "platform/foundation/ThrottledLog.h"

#include "platform/foundation/Clock.h"

namespace plat {

void ThrottledLog::Note(const std::string& latest) {
    const double now = Now();
    if (pending_ == 0) firstPending_ = now;
    ++pending_;
    ++total_;
    latest_ = latest;
    // A clock that ran back (a test's clock replaced) counts as time passed.
    if (!logged_ || now - lastLine_ >= interval_ || now < lastLine_) Write();
}

void ThrottledLog::Flush() {
    if (pending_) Write();
}

void ThrottledLog::Write() {
    const double now = Now();
    Logf(level_, tag_, "%s: %llu in %.1f s, latest %s", what_.c_str(),
         static_cast<unsigned long long>(pending_), now - firstPending_, latest_.c_str());
    logged_ = true;
    lastLine_ = now;
    pending_ = 0;
}

}  // namespace plat
