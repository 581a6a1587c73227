// showroom-play: plays an RTMP address through the player's function
// interface, writes the pictures the view receives as PNG files and the sound
// it plays as a WAV file, and prints a line per second.
//
//   showroom-play URL [--seconds N] [--frames DIR] [--wav FILE] [--verbose]

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/AudioSink.h"
#include "platform/audio/OutputDriver.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "player/CPlayerEngine.h"
#include "player/VideoPlayer.h"
#include "player/VideoView.h"

namespace {

// Writes every image shown as a PNG file.
class FrameWriter : public VideoView {
  public:
    explicit FrameWriter(std::string folder) : m_folder(std::move(folder)) {}
    // Counts each call of ImageShown, including those that write no file. Atomic, so main can read
    // it for the progress line while playback goes on.
    std::atomic<int> shown{0};
    std::atomic<int> writeFailures{0};

  protected:
    // Takes the number first, so file names follow the count of pictures shown: a call that finds
    // no image leaves a gap in the numbering. With an empty folder the picture is only counted.
    void ImageShown() override {
        int index = ++shown;
        if (m_folder.empty()) return;
        auto shownImage = image();
        if (!shownImage) return;
        std::vector<uint8_t> rgba = shownImage->pixels;
        // Forces the fourth byte of each pixel, its alpha, to opaque. This changes the local copy,
        // not the image the view holds.
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        auto png = gfx::Image::Create(shownImage->width, shownImage->height, std::move(rgba));
        // Index 1 gives "/frame-00001.png", 16 characters. The width is a minimum, so even a
        // ten-digit index fits, at 21 characters and the terminator.
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%05d.png", index);
        if (!png || !png->WritePNG(m_folder + name)) ++writeFailures;
    }

  private:
    std::string m_folder;
};

// Measures the level of what is played and passes it on.
class LevelSink : public plat::audio::AudioSink {
  public:
    // Takes ownership of inner but only borrows level, which must outlive the sink.
    LevelSink(std::unique_ptr<plat::audio::AudioSink> inner, std::atomic<double>* level)
        : m_inner(std::move(inner)), m_level(level) {}
    bool Open(const plat::audio::AudioFormat& format) override {
        m_bits = format.bitsPerChannel;
        return m_inner->Open(format);
    }
    void Write(const uint8_t* data, size_t bytes) override {
        // Only 16-bit sound is measured. With another depth, or a block shorter than one sample,
        // the last level stays and the data is still passed on.
        if (m_bits == 16 && bytes >= 2) {
            double sum = 0;
            // The bound skips an odd trailing byte, which matches the division by bytes / 2 below.
            // Samples of all channels go into one sum.
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                // Low byte first: 0x00 0x40 becomes 16384, or 0.5. The cast restores the sign, so
                // 0x00 0x80 becomes -1.0.
                double s = static_cast<int16_t>(data[i] | data[i + 1] << 8) / 32768.0;
                sum += s * s;
            }
            double rms = std::sqrt(sum / static_cast<double>(bytes / 2));
            // A block with an rms of 0.5 gives about -6.0 dBFS. Pure silence has no finite
            // logarithm, so it is set to -120, the same value main starts with.
            m_level->store(rms > 0 ? 20 * std::log10(rms) : -120);
        }
        m_inner->Write(data, bytes);
    }
    void Close() override { m_inner->Close(); }

  private:
    std::unique_ptr<plat::audio::AudioSink> m_inner;
    std::atomic<double>* m_level;
    int m_bits = 16;
};

const char* StateName(int state) {
    switch (state) {
        case CPlayer::Opened:
            return "opened";
        case CPlayer::Playing:
            return "playing";
        case CPlayer::Buffering:
            return "buffering";
        case CPlayer::Stopped:
            return "stopped";
        default:
            return "none";
    }
}

// Returns 2, so that a wrong command line can be told from a failure while running, which returns
// 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: showroom-play URL [--seconds N] [--frames DIR] [--wav FILE] "
                 "[--verbose]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string url, frames, wav;
    int seconds = 10;
    bool verbose = false;
    // An option that lacks its value fails its own test, is refused as a URL because of the
    // leading dashes, and so ends in Usage. A second URL ends there too.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
        else if (arg == "--frames" && i + 1 < argc)
            frames = argv[++i];
        else if (arg == "--wav" && i + 1 < argc)
            wav = argv[++i];
        else if (arg == "--verbose")
            verbose = true;
        else if (url.empty() && arg.rfind("--", 0) != 0)
            url = arg;
        else
            return Usage();
    }
    // atoi yields 0 for text that is not a number, so "--seconds abc" is rejected here as well.
    if (url.empty() || seconds < 1) return Usage();
    // The player's own lines are diagnostics.
    plat::SetLogLevel(verbose ? plat::LogLevel::Debug : plat::LogLevel::Warning);
    // After the level, so that what it chose is said only with --verbose;
    // before any thread starts, so that no later code writes the environment.
    plat::audio::ChooseOutputDriver();
    if (!frames.empty()) {
        // The error_code form reports failure without throwing. A folder that already exists is no
        // error.
        std::error_code ec;
        std::filesystem::create_directories(frames, ec);
        if (ec || !std::filesystem::is_directory(frames)) {
            std::fprintf(stderr, "showroom-play: cannot create %s\n", frames.c_str());
            return 1;
        }
    }
    if (!wav.empty()) {
        // Finds out before playback whether the file can be written. Opening with "wb" creates it
        // or empties an existing one.
        FILE* probe = std::fopen(wav.c_str(), "wb");
        if (!probe) {
            std::fprintf(stderr, "showroom-play: cannot write %s\n", wav.c_str());
            return 1;
        }
        std::fclose(probe);
    }

    // Shared by the sinks, which store into it, and the loop below, which prints it. Declared
    // before the player, so it is destroyed after it.
    std::atomic<double> level{-120};
    plat::audio::SetAudioSinkFactory([&]() -> std::unique_ptr<plat::audio::AudioSink> {
        std::unique_ptr<plat::audio::AudioSink> inner;
        if (wav.empty())
            inner = std::make_unique<plat::audio::NullAudioSink>();
        else
            inner = std::make_unique<plat::audio::WavRecorderSink>(wav);
        return std::make_unique<LevelSink>(std::move(inner), &level);
    });

    // The player is given this view's address, so the view is declared first and destroyed last.
    FrameWriter view(frames);
    VideoPlayer player(&view);
    player.playVideo(url);
    if (!player.videoHanlde()) {
        std::fprintf(stderr, "showroom-play: cannot play %s\n", url.c_str());
        return 1;
    }
    CPlayerEngine* engine = PlayerGetEngine(player.videoHanlde());
    // The player object is fetched anew each second and may be null, in which case state 0 is
    // passed to StateName.
    for (int second = 1; second <= seconds; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CPlayer* thread = engine ? engine->Player() : nullptr;
        std::fprintf(stderr, "%3ds  frames %5d  %-9s  audio %6.1f dBFS\n", second,
                     view.shown.load(), StateName(thread ? thread->CurrentState() : 0),
                     level.load());
    }
    player.stopVideo();
    // The factory holds references to wav and level, locals of main, so it is removed before they
    // go out of scope.
    plat::audio::SetAudioSinkFactory(nullptr);
    // Checked after the stop. A single failed picture makes the whole run return 1, even if
    // playback went well.
    if (view.writeFailures > 0) {
        std::fprintf(stderr, "showroom-play: %d pictures could not be written to %s\n",
                     view.writeFailures.load(), frames.c_str());
        return 1;
    }
    return 0;
}
