/*
 * Stores each line and remembers any call made off the main thread.
 */
#include "tests/room/RecordingChatDelegate.h"

#include "platform/foundation/RunLoop.h"

namespace roomtest {

void RecordingChatDelegate::Add(std::string s) {
    mainThreadOnly = mainThreadOnly && plat::IsMainThread();
    calls.push_back(std::move(s));
}

}  // namespace roomtest
