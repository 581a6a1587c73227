// A room flooded by its chat server, with both chat pages in the real web
// engine: the page keeps only its newest lines, the newest line is shown, and
// once the engine has grown to its working size, a further flood leaves the
// memory of the client and of the engine's processes where it was.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/room/RoomScreenSupport.h"

namespace {

using roomtest::RoomScreenTest;

// Megabytes of a process's own (anonymous) memory. Resident size would also
// count the shared libraries' pages, which the kernel drops and reloads as it
// likes on a busy machine.
double OwnMB(int pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind("Anonymous:", 0) == 0) return std::atof(line.c_str() + 10) / 1024;
    return 0;
}

// The web engine's processes: this process's children named WPE...
double WebOwnMB() {
    double total = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid() && line.compare(open + 1, 3, "WPE") == 0) total += OwnMB(pid);
    }
    closedir(d);
    return total;
}

std::string Line(int i) {
    return R"({"MsgTag":10010209,"sUserId":7,"sNickname":"晴天","dUserId":-1,"chatType":0,)"
           R"("contentType":1,"content":"第)" +
           std::to_string(i) + R"(条[x_01good]"})";
}

class RoomFloodTest : public RoomScreenTest {
  protected:
    RoomFloodTest() : RoomScreenTest(false) {}
    void SetUp() override {
        ui::WebView::setEngineEnabled(true);
        RoomScreenTest::SetUp();
    }
    void TearDown() override {
        RoomScreenTest::TearDown();
        ui::WebView::setEngineEnabled(false);
    }
    std::string Page(const std::string& js) {
        return screen->chatWebView->stringByEvaluatingJavaScriptFromString(js);
    }
    std::string LastLine() {
        return Page("(function(){var l=document.getElementById('list').lastElementChild;"
                    "return l?l.textContent:''})()");
    }
};

}  // namespace

TEST_F(RoomFloodTest, TwentyThousandLinesLeaveThePageAndMemoryBounded) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    ASSERT_TRUE(screen->chatWebView->usesEngine());
    const int kLines = 20000;
    int sent = 0;
    auto flood = [&](int count) {
        for (int i = 0; i < count; ++i) chat.Push(Line(sent++));
        const std::string last = "晴天说:第" + std::to_string(sent - 1) + "条";
        return Pump([&] { return LastLine() == last; }, 180);
    };
    // The engine's heap and caches grow to their working size over the first
    // flood; what must not happen is growth with every further line.
    ASSERT_TRUE(flood(kLines));
    const double client0 = OwnMB(getpid()), web0 = WebOwnMB();
    ASSERT_GT(web0, 0);

    ASSERT_TRUE(flood(kLines));
    EXPECT_LE(std::stoi(Page("document.getElementById('list').childElementCount")),
              int(room::ChatWebViewManager::kMaxPageLines));
    // The engine frees the lines' garbage at its own pace (tens of MB may
    // wait for its next collection); a page that kept its lines would hold
    // over 500 MB more here.
    double client1 = 0, web1 = 0;
    const bool settled = Pump(
        [&] {
            client1 = OwnMB(getpid());
            web1 = WebOwnMB();
            return client1 <= client0 + 20 && web1 <= web0 + 100;
        },
        60);
    EXPECT_TRUE(settled) << "client " << client0 << " -> " << client1 << " MB, web " << web0
                         << " -> " << web1 << " MB";
    std::fprintf(stderr, "own memory: client %.1f -> %.1f MB, web %.1f -> %.1f MB\n", client0,
                 client1, web0, web1);
}
