// Decode-and-convert pictures per second of an FLV stream through the
// player's own path: FLV extraction, the H.264 wrapper, the video output
// (conversion to the 320x240 surface and the image handed to the view).
//
//   player_bench [file.flv] [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/CH264Decoder.h"
#include "player/CVideoRenderer.h"
#include "player/FlvExtract.h"
#include "player/VideoView.h"

// Loads the whole file and splits it into video tag bodies before the clock starts, so disk reads
// and tag parsing stay out of the figure. Each round then replays the bodies in order through a
// new extractor, decoder and renderer, whose setup is timed too, and the pictures presented over
// all rounds are divided by the wall time.
int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : std::string(SHOWROOM_FIXTURES_DIR) + "/player/live.flv";
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The FLV header takes 9 bytes and the first previous-tag-size field 4; a file that did not
    // open leaves f empty and ends here too.
    if (f.size() < 13) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // Video tag bodies in stream order.
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t pos = 13; pos + 11 <= f.size();) {
        uint32_t size = f[pos + 1] << 16 | f[pos + 2] << 8 | f[pos + 3];
        // A tag cut short by the end of the file is dropped, which keeps the copy below within f.
        if (pos + 11 + size > f.size()) break;
        if (f[pos] == 9) bodies.emplace_back(f.begin() + pos + 11, f.begin() + pos + 11 + size);
        // Steps over the 11-byte tag header, the body and the 4-byte size after it: a 100-byte
        // body at 13 puts the next tag at 128.
        pos += 11 + size + 4;
    }
    std::vector<uint8_t> buffer(1 << 20);
    long pictures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        FlvVideoExtractor extractor;
        CH264Decoder decoder;
        H264FrameDesc* desc = nullptr;
        // Asked for once per decoder; the same pointer goes to Render after each successful
        // Decode.
        decoder.GetConfig(6, &desc);
        VideoView view;
        CVideoRenderer renderer;
        renderer.Setup(&view, 320, 240, 1);
        for (const auto& body : bodies) {
            int32_t n = extractor.Extract(body.data(), static_cast<uint32_t>(body.size()),
                                          buffer.data(), static_cast<int32_t>(buffer.size()));
            if (n <= 0) continue;
            int32_t used = 0, produced = 0;
            if (decoder.Decode(buffer.data(), n, &used, nullptr, 0, &produced) != 0) continue;
            // Counting the difference means a Render call that presents nothing adds nothing.
            int before = renderer.PresentedCount();
            renderer.Render(desc);
            pictures += renderer.PresentedCount() - before;
        }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld pictures in %.3f s: %.0f pictures per second (decode, convert, present)\n",
                pictures, seconds, pictures / seconds);
    return 0;
}
