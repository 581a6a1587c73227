// The main of every test binary: each test process gets data and cache
// folders of its own, so tests that ctest runs side by side never share
// preferences, credentials or downloads. A virtual clock held still by work
// that never ends fails the running test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace {

// NAME=VALUE pairs every test runs with; a value already in the environment wins.
const char* const kTestEnvironment[] = {
#include "TestEnvironment.inc"
};

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A test program that the leak check unwinds whole (WHOLE_STACKS) unwinds at
// every allocation. The software GL driver's compiler registers the unwind
// tables of the code it makes; the unwinder then sorts them under its lock
// with an allocation, which unwinds again and waits on that lock for ever.
// The made code never throws, so its tables are left unregistered.
extern "C" void __register_frame(void*) {}
extern "C" void __deregister_frame(void*) {}
#endif

int main(int argc, char** argv) {
    for (const char* entry : kTestEnvironment) {
        const std::string pair(entry);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) setenv(pair.substr(0, eq).c_str(), pair.c_str() + eq + 1, 0);
    }
    // Web views follow their load sequence without the web engine unless a
    // test that draws pages turns it on.
    setenv("SHOWROOM_WEB_ENGINE", "0", 0);
    // What the program's main chooses for the web engine before any thread
    // starts (ui::ChooseWebEngineEnvironment): no accessibility bridge.
    setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 0);
    std::string root;
    if (!getenv("SHOWROOM_KEEP_TEST_DIRS") || !getenv("SHOWROOM_DATA_DIR")) {
        char tmpl[] = "/tmp/showroom-test-XXXXXX";
        if (char* made = mkdtemp(tmpl)) {
            root = made;
            setenv("SHOWROOM_DATA_DIR", (root + "/data").c_str(), 1);
            setenv("SHOWROOM_CACHE_DIR", (root + "/caches").c_str(), 1);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    plat::RunLoop::SetStallHandler([](const std::string& what) { ADD_FAILURE() << what; });
    int result = RUN_ALL_TESTS();
    if (!root.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return result;
}
