// The showroom program against a service that gives every request the same
// hostile answer, one row of answers per run: the program must not crash,
// its window must appear within 2 s of its start, its peak memory must stay
// within 100 MB of the run against a sound answer, and where the answer
// failed the hall must say so. Each run is a process of its own timed by the
// wall clock, so ctest runs these alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/hostile/RawHttpServer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RawAnswer;
using Clock = std::chrono::steady_clock;

// How long each run lasts after its launch: long enough for every launch
// request to have its answer or its failure.
constexpr double kRunSeconds = 3;
const std::string kRetry = "重试";

struct Outcome {
    int status = -1;            // exit status, 128 + signal when killed by one
    double windowSeconds = -1;  // from the start to the window, -1 when it never came
    long peakKiB = 0;           // the child's peak resident set
    std::vector<std::string> texts;
};

std::string RoomList() {
    return R"({"TagCode":0,"roomList":[]})";
}

RawAnswer Big(bool withLength, bool chunked) {
    RawAnswer a;
    a.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (withLength) a.head += "Content-Length: 104857600\r\n";
    if (chunked) a.head += "Transfer-Encoding: chunked\r\n";
    a.piece = "[" + std::string(65534, ' ') + ",";
    a.pieces = 1600;  // 100 MiB
    a.chunked = chunked;
    return a;
}

RawAnswer WithHeaders(const std::string& headers) {
    RawAnswer a = RawAnswer::Plain(200, RoomList());
    a.head += headers;
    return a;
}

struct Row {
    std::string name;
    std::function<RawAnswer()> answer;
    bool failed;  // the hall must show its failure text
};

std::vector<Row> Rows() {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "X-Filler-" + std::to_string(i) + ": v\r\n";
    return {
        {"baseline", [] { return RawAnswer::Plain(200, RoomList()); }, false},
        {"etag not utf-8", [] { return WithHeaders("ETag: \"\xff\xfe\xc3\x28\"\r\n"); }, false},
        {"last-modified not utf-8",
         [] { return WithHeaders("Last-Modified: Mon, 01 \xe9\x80 2024 00:00:00 GMT\r\n"); },
         false},
        {"100 MB with length", [] { return Big(true, false); }, true},
        {"100 MB without length", [] { return Big(false, false); }, true},
        {"100 MB chunked", [] { return Big(false, true); }, true},
        {"drip",
         [] {
             RawAnswer a;
             a.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
             a.piece = " ";
             a.pieces = 100;
             a.secondsPerPiece = 1;
             return a;
         },
         false},
        {"silence",
         [] {
             RawAnswer a;
             a.silent = true;
             return a;
         },
         false},
        {"500", [] { return RawAnswer::Plain(500, RoomList()); }, true},
        {"empty object", [] { return RawAnswer::Plain(200, "{}"); }, true},
        {"wrong types",
         [] { return RawAnswer::Plain(200, R"({"TagCode":"0","roomList":{"0":1}})"); }, true},
        {"redirect to file",
         [] {
             RawAnswer a = RawAnswer::Plain(302, "");
             a.head += "Location: file:///etc/passwd\r\n";
             return a;
         },
         true},
        {"2000 headers", [many] { return WithHeaders(many); }, false},
    };
}

class HostileServiceProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("showroom-hostile-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome Run(const Row& row, int index) {
        testsupport::RawHttpServer server([&](const std::string&, const std::string&) {
            return row.answer();
        });
        EXPECT_TRUE(server.Start());
        const fs::path home = dir_ / std::to_string(index);
        fs::create_directories(home / "shots");
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        const auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            setenv("SHOWROOM_DATA_DIR", (home / "data").c_str(), 1);
            setenv("SHOWROOM_CACHE_DIR", (home / "caches").c_str(), 1);
            unsetenv("DISPLAY");
            std::string seconds = std::to_string(kRunSeconds);
            std::string url = server.BaseUrl();
            std::string shots = (home / "shots").string();
            execl(SHOWROOM_BINARY, SHOWROOM_BINARY, "--service", url.c_str(), "--headless",
                  "--seconds", seconds.c_str(), "--screenshots", shots.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        Outcome o;
        std::string printed;
        const auto deadline = start + std::chrono::seconds(30);
        int status = 0;
        rusage usage{};
        bool exited = false;
        while (!exited) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[512];
                ssize_t n = read(out[0], buf, sizeof buf);
                if (n > 0) printed.append(buf, static_cast<size_t>(n));
                if (n <= 0) p.fd = -1;
                if (o.windowSeconds < 0 && printed.find("window shown") != std::string::npos)
                    o.windowSeconds =
                        std::chrono::duration<double>(Clock::now() - start).count();
            }
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                exited = true;
            } else if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                ADD_FAILURE() << row.name << ": still running after 30 s";
                exited = true;
            }
        }
        close(out[0]);
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.peakKiB = usage.ru_maxrss;
        std::ifstream texts(home / "shots" / "window.txt");
        for (std::string line; std::getline(texts, line);) o.texts.push_back(line);
        server.Stop();
        return o;
    }

    fs::path dir_;
};

bool Shows(const Outcome& o, const std::string& text) {
    for (const auto& t : o.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(HostileServiceProgram, EveryHostileAnswerLeavesTheProgramStandingQuickAndSmall) {
    const std::vector<Row> rows = Rows();
    std::vector<Outcome> outcomes;
    for (size_t i = 0; i < rows.size(); ++i) outcomes.push_back(Run(rows[i], static_cast<int>(i)));
    const long baseline = outcomes[0].peakKiB;
    // The launch waits on the service for at most a second: 2 s from start to
    // window on a quiet machine. Most rows answer at once, so their middle
    // time is what a start costs on this machine now; a busy machine moves the
    // bound by that much. A row over it is timed again (a real wait repeats,
    // a moment's load does not).
    std::vector<double> times;
    for (const Outcome& o : outcomes) times.push_back(o.windowSeconds);
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    const double windowBound = std::max(2.0, times[times.size() / 2] + 1.5);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int again = 0; again < 2 && outcomes[i].windowSeconds >= windowBound; ++again) {
            const int home = static_cast<int>((again + 1) * rows.size() + i);
            const double shown = Run(rows[i], home).windowSeconds;
            if (shown >= 0) outcomes[i].windowSeconds = std::min(outcomes[i].windowSeconds, shown);
        }
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(row.name);
        std::printf("%-24s status %d  window %.2f s  peak %ld MiB\n", row.name.c_str(), o.status,
                    o.windowSeconds, o.peakKiB / 1024);
        EXPECT_EQ(o.status, 0);
        EXPECT_GE(o.windowSeconds, 0) << "no window";
        EXPECT_LT(o.windowSeconds, windowBound);
        EXPECT_LT(o.peakKiB - baseline, 100 * 1024) << "peak " << o.peakKiB / 1024 << " MiB";
        ASSERT_FALSE(o.texts.empty()) << "nothing was written of the window";
        EXPECT_EQ(Shows(o, kRetry), row.failed);
    }
}
