// Sound against pictures on a live show: publishes the marker stream (a white
// picture and a beep every second) to nginx in real time, plays it through
// the room's player and prints the beep-minus-picture offsets, their median
// and spread, the drift per minute, the time to first sound and picture, and
// with a gap, how long after the data returns pictures come back in sync.
//
//   player_sync_bench [seconds] [gap-at-seconds gap-length-seconds]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "SyncProbe.h"
#include "player/VideoPlayer.h"
#include "tests/support/rtmp/LivePublisher.h"
#include "tests/support/rtmp/NginxRtmpServer.h"

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    int gapAt = argc > 3 ? std::atoi(argv[2]) : 0;
    int gapLength = argc > 3 ? std::atoi(argv[3]) : 0;
    std::string folder = std::string(SHOWROOM_FIXTURES_DIR) + "/player";
    NginxRtmpServer server(folder);
    if (!server.Start()) {
        std::fprintf(stderr, "nginx does not start\n");
        return 1;
    }
    LivePublisher publisher;
    if (!publisher.Load(folder + "/marker.flv") || !publisher.Start(server.LiveUrl("show"))) {
        std::fprintf(stderr, "cannot publish\n");
        return 1;
    }
    if (gapLength > 0)
        publisher.SetGap(static_cast<uint32_t>(gapAt) * 1000,
                         static_cast<uint32_t>(gapLength) * 1000);
    SyncProbe probe;
    plat::audio::SetAudioSinkFactory(probe.SinkFactory());
    SyncProbe::View view(&probe);
    VideoPlayer player(&view);
    auto start = SyncProbe::Clock::now();
    probe.MarkPlay();
    player.playVideo(server.LiveUrl("show"));
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    player.stopVideo();
    publisher.Stop();

    std::vector<std::pair<double, double>> pairs = probe.OffsetsAt();
    std::printf("first sound %.0f ms, first picture %.0f ms after play\n", probe.FirstSoundMs(),
                probe.FirstPictureMs());
    if (pairs.size() < 3) return 1;
    std::vector<double> sorted;
    for (const auto& p : pairs) sorted.push_back(p.second);
    std::sort(sorted.begin(), sorted.end());
    std::printf("%zu beeps: offset median %+.1f ms, min %+.1f, max %+.1f, p10 %+.1f, p90 %+.1f\n",
                sorted.size(), sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                sorted[sorted.size() / 10], sorted[sorted.size() * 9 / 10]);
    // Drift: the slope of offset against time, least squares.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : pairs) {
        n += 1;
        sx += p.first;
        sy += p.second;
        sxx += p.first * p.first;
        sxy += p.first * p.second;
    }
    std::printf("drift %+.2f ms per minute\n", (n * sxy - sx * sy) / (n * sxx - sx * sx) * 60);
    if (gapLength > 0) {
        // The first white picture after the data came back, and the offsets
        // from then on.
        // The publisher's clock started about when play did.
        double back = gapAt + gapLength;
        for (auto white : probe.WhiteTimes()) {
            double t = SyncProbe::Ms(white - start) / 1000.0;
            if (t > back) {
                std::printf("first white picture %.2f s after the data returned\n", t - back);
                break;
            }
        }
    }
    for (const auto& p : pairs) std::printf("%.1f:%+.1f ", p.first, p.second);
    std::printf("\n");
    return 0;
}
