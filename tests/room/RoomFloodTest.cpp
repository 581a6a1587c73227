// A room flooded by its chat server, with both chat pages in the real web
// engine: the page keeps only its newest lines, the newest line is shown, and
// the memory of the client and of the engine's processes comes back to where
// it was.

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/room/RoomScreenSupport.h"

namespace {

using roomtest::RoomScreenTest;

// Resident megabytes of a process.
double RssMB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// The web engine's processes: this process's children named WPE...
double WebRssMB() {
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
        if (ppid == getpid() && line.compare(open + 1, 3, "WPE") == 0) total += RssMB(pid);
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
    // Where memory starts: the room with a page full of lines.
    for (int i = 0; i < 600; ++i) chat.Push(Line(i));
    ASSERT_TRUE(Pump([&] { return LastLine() == "晴天说:第599条"; }, 60));
    const double client0 = RssMB(getpid()), web0 = WebRssMB();
    ASSERT_GT(web0, 0);

    const int kLines = 20000;
    for (int i = 600; i < kLines; ++i) chat.Push(Line(i));
    ASSERT_TRUE(Pump([&] { return LastLine() == "晴天说:第19999条"; }, 120));
    EXPECT_LE(std::stoi(Page("document.getElementById('list').childElementCount")),
              int(room::ChatWebViewManager::kMaxPageLines));
    // Freed pages may go back to the system a little later.
    double client1 = 0, web1 = 0;
    const bool settled = Pump(
        [&] {
            client1 = RssMB(getpid());
            web1 = WebRssMB();
            return client1 <= client0 + 20 && web1 <= web0 + 20;
        },
        60);
    EXPECT_TRUE(settled) << "client " << client0 << " -> " << client1 << " MB, web " << web0
                         << " -> " << web1 << " MB";
}
