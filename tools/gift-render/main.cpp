// gift-render KIND PATH [--frames DIR] [--seconds N] [--count N] [--size WxH]
//
// Runs one gift scene headless on a virtual clock and writes every engine
// frame as DIR/frame_NNNN.png, so a person can look at any gift. KIND is gif,
// particle, shape, sequence or swf; PATH is the GIF, the icon, the sequence
// XML or the ".sam" file, or for sequence and swf a package folder (its first
// ".xml" or ".sam" entry by name is used).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gift/GiftSceneHost.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDisplay.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: gift-render gif|particle|shape|sequence|swf PATH [--frames DIR] "
                 "[--seconds N] [--count N] [--size WxH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    gift::GiftKind kind;
    if (!gift::giftKindFromName(argv[1], &kind)) return Usage();
    std::string path = argv[2];
    std::string framesDir = "gift-frames";
    double seconds = 4;
    int count = 1;
    int width = 480, height = 320;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        const char* value = argv[i + 1];
        if (opt == "--frames") {
            framesDir = value;
        } else if (opt == "--seconds") {
            seconds = std::atof(value);
        } else if (opt == "--count") {
            count = std::atoi(value);
        } else if (opt == "--size") {
            if (std::sscanf(value, "%dx%d", &width, &height) != 2) return Usage();
        } else {
            return Usage();
        }
    }
    if (seconds <= 0 || seconds > 600 || width < 16 || height < 16 || width > 4096 ||
        height > 4096) {
        return Usage();
    }
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    plat::gl::ChooseRasterThreads();
    if (!std::getenv("SHOWROOM_RESOURCES")) {
        plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    }

    if (std::filesystem::is_directory(path)) {
        if (kind == gift::GiftKind::Sequence) path = gift::firstPackageEntry(path, ".xml");
        if (kind == gift::GiftKind::Swf) path = gift::firstPackageEntry(path, ".sam");
        if (path.empty()) {
            std::fprintf(stderr, "gift-render: no entry in the package folder\n");
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(framesDir, ec);

    plat::ScopedVirtualClock clock;
    plat::RunLoop::Main().BindToCurrentThread();
    int written = 0;
    {
        gift::GiftSceneHost host;
        if (!host.start(width, height)) {
            std::fprintf(stderr, "gift-render: no GL context\n");
            return 1;
        }
        if (!host.runGift(kind, path, count)) {
            std::fprintf(stderr, "gift-render: the gift cannot be played: %s\n", path.c_str());
            return 1;
        }
        int total = static_cast<int>(seconds * 30);
        for (int i = 0; i < total; ++i) {
            if (!host.runFrames(1)) break;
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%04d.png", i);
            if (!plat::gl::WritePng(host.lastFrame(), framesDir + name)) {
                std::fprintf(stderr, "gift-render: cannot write %s%s\n", framesDir.c_str(), name);
                return 1;
            }
            ++written;
            if (kind == gift::GiftKind::Gif && host.playEnded()) break;
        }
        host.stop();
    }
    std::printf("%d frames in %s\n", written, framesDir.c_str());
    return 0;
}
