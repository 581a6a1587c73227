// The launch bench: payments left in the store's queue by earlier runs, as a
// new launch finds them. The in-app purchase manager starts observing the
// queue, as the app delegate does at launch, and the main loop runs until
// everything handed over is dealt with. For each queue size: the longest
// single turn of the main loop (how long the window was held), all the
// loop's time until the queue was done, and the saves of the queue's file.
//
//   store_launch_bench [--runs R] [N...]
//
// N: failed payments left in the queue (default 100 300 1000); R: runs per
// size, the best and the worst reported (default 3). The data folder is a
// new folder under /tmp for each run, removed afterwards.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/storekit/StoreKit.h"
#include "store/InAppPurchaseManager.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Figures {
    double longestTurn = 0;
    double total = 0;
    int saves = 0;
    size_t left = 0;
};

// Failed payments as the queue writes them.
void WriteQueue(const std::string& dir, int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"key", "kfailed" + std::to_string(i)},
                        {"state", 2},
                        {"identifier", ""},
                        {"receipt", ""},
                        {"error", 0},
                        {"product", "coins.6"},
                        {"quantity", 1},
                        {"note", R"({"orderId":"O-)" + std::to_string(i) + R"(","userId":7})"}});
    std::ofstream(dir + "/" + sk::kQueueFileName) << nlohmann::json{{"transactions", list}}.dump();
}

Figures Launch(int count) {
    char tmpl[] = "/tmp/store-launch-bench-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) {
        std::perror("mkdtemp");
        exit(1);
    }
    const std::string dir = made;
    plat::Bundle::Main().SetDataDirectory(dir);
    WriteQueue(dir, count);
    auto& queue = sk::PaymentQueue::defaultQueue();
    queue.reopen();
    auto& loop = plat::RunLoop::Main();
    const int triesBefore = queue.lockTriesForTesting();
    Figures f;
    const double start = Now();
    InAppPurchaseManager::getInstance()->initialize();
    // Until the file holds nothing and the loop has nothing left to run.
    for (int idle = 0; idle < 3;) {
        const double t0 = Now();
        const bool ran = loop.RunOnce(0);
        const double took = Now() - t0;
        f.longestTurn = std::max(f.longestTurn, took);
        idle = ran ? 0 : idle + 1;
        if (Now() - start > 600) break;
    }
    f.total = Now() - start;
    f.saves = queue.lockTriesForTesting() - triesBefore;
    f.left = queue.transactions().size();
    InAppPurchaseManager::releaseInstance();
    std::filesystem::remove_all(dir);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, atoi(argv[++i]));
        else if (atoi(argv[i]) > 0)
            sizes.push_back(atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {100, 300, 1000};
    plat::RunLoop::Main().BindToCurrentThread();
    std::printf("%8s %22s %22s %6s %5s\n", "payments", "longest turn s (best-worst)",
                "until done s (best-worst)", "saves", "left");
    for (int n : sizes) {
        std::vector<Figures> all;
        for (int r = 0; r < runs; ++r) all.push_back(Launch(n));
        auto byTurn = [](const Figures& a, const Figures& b) {
            return a.longestTurn < b.longestTurn;
        };
        auto byTotal = [](const Figures& a, const Figures& b) { return a.total < b.total; };
        const auto turn = std::minmax_element(all.begin(), all.end(), byTurn);
        const auto total = std::minmax_element(all.begin(), all.end(), byTotal);
        std::printf("%8d %10.3f - %-10.3f %10.3f - %-10.3f %6d %5zu\n", n, turn.first->longestTurn,
                    turn.second->longestTurn, total.first->total, total.second->total,
                    all.back().saves, all.back().left);
    }
    return 0;
}
