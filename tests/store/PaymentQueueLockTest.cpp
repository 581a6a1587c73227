// The payment queue's lock held by another launch, timed by the wall clock:
// this binary runs alone.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/storekit/StoreKit.h"
#include "store/InAppPurchaseManager.h"

namespace {

using PaymentQueueLockTest = StoreTest;

std::string QueuePath() {
    return plat::Bundle::Main().DataDirectory() + "/" + sk::kQueueFileName;
}

size_t QueuedOnDisk() {
    std::ifstream in(QueuePath());
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("transactions")) return 0;
    return j["transactions"].size();
}

// Another launch holding the queue's lock for long costs the main thread no
// wait: a save only tries the lock, and tries again after pauses that grow,
// with one log line for the whole wait; it saves once the lock is free.
TEST_F(PaymentQueueLockTest, ALongHeldLockCostsNoWaitAndOneLine) {
    auto& queue = sk::PaymentQueue::defaultQueue();
    const int fd = ::open((QueuePath() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::vector<std::string> logged;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view message) {
            if (tag == "storekit") logged.emplace_back(message);
        });
    const int triesBefore = queue.lockTriesForTesting();
    const auto start = std::chrono::steady_clock::now();
    sk::StoreBackend::shared().addUnfinishedPurchase("coins.6", iap::encodeNote({"O-1", 7}));
    const double saveSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Seven tries: about three seconds of pauses that double from 0.05 s.
    const bool tried = RunUntil([&] { return queue.lockTriesForTesting() >= triesBefore + 7; }, 30);
    const size_t linesWhileHeld = logged.size();
    ::close(fd);
    const bool saved = RunUntil([] { return QueuedOnDisk() == 1; }, 30);
    plat::SetLogSink(previous);
    // A wait for the lock took half a second of the main thread per try.
    EXPECT_LT(saveSeconds, 0.25);
    EXPECT_TRUE(tried);
    EXPECT_EQ(linesWhileHeld, 1u);
    EXPECT_TRUE(saved);
    EXPECT_EQ(logged.size(), 1u);
}

}  // namespace
