/*
 * Gives service tests a private environment: a temporary directory, a recorder for log lines and a
 * fixture that runs a fake service and points the client at it. SetUp binds the main run loop to
 * the test's thread, so a test must run that loop itself to receive callbacks. TearDown works in
 * order: it stops the service, waits for background work, resets the loop and then deletes the
 * directory.
 */
#pragma once
// Shared set-up of the service tests that talk to the fake service.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/DownloadCache.h"
#include "tests/support/fake/FakeService.h"

namespace servicetest {

inline std::string MakeTempDir() {
    // A writable array, because mkdtemp replaces the six X in place.
    char tmpl[] = "/tmp/showroom-service-XXXXXX";
    char* dir = mkdtemp(tmpl);
    return dir ? dir : "/tmp";
}

// Captures log lines for assertions.
class LogCapture {
  public:
    // The sink holds this, so the destructor puts the old sink back; nested captures must end in
    // reverse order.
    LogCapture() {
        old_ = plat::SetLogSink([this](plat::LogLevel, std::string_view tag, std::string_view msg) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(std::string(tag) + ": " + std::string(msg));
        });
    }
    ~LogCapture() { plat::SetLogSink(old_); }
    bool Contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    // Log lines may come from background queues while a test reads them.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    plat::LogSink old_;
};

// A fake service on a free port that the client's hosts point at, and a
// download cache of its own.
class FakeServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service_.Start());
        service_.UseAsServiceHosts();
        plat::Config::Set("HttpTimeout", "2");
        dir_ = MakeTempDir();
        plat::DownloadCache::Shared().SetDirectory(dir_ + "/downloads");
        plat::RunLoop::Main().BindToCurrentThread();
    }
    void TearDown() override {
        service_.Stop();
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().Reset();
        plat::Config::Clear("HttpTimeout");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    testsupport::FakeService service_;
    std::string dir_;
};

}  // namespace servicetest
