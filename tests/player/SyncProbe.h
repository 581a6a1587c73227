// Watches a playback of the marker stream (a white picture and a beep at the
// start of every second): the moment each white picture is handed to the
// view, and the moment each beep is heard on the audio output's own pacing.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio/AudioSink.h"
#include "platform/audio/PlaybackTimeline.h"
#include "player/VideoView.h"

class SyncProbe {
  public:
    using Clock = std::chrono::steady_clock;

    class View : public VideoView {
      public:
        explicit View(SyncProbe* probe) : m_probe(probe) {}

      protected:
        void ImageShown() override {
            std::shared_ptr<const VideoImage> shown = image();
            if (!shown || shown->pixels.size() < 4) return;
            // The middle pixel's red: white pictures are near 255, black
            // ones near 16.
            size_t middle = (static_cast<size_t>(shown->height / 2) * shown->width +
                             static_cast<size_t>(shown->width / 2)) *
                            4;
            m_probe->Picture(shown->pixels[middle] > 160);
        }

      private:
        SyncProbe* m_probe;
    };

    class Sink : public plat::audio::AudioSink {
      public:
        explicit Sink(SyncProbe* probe) : m_probe(probe) {}
        bool Open(const plat::audio::AudioFormat& format) override {
            m_format = format;
            m_timeline.emplace(format.BytesPerSecond());
            return format.bitsPerChannel == 16;
        }
        // A buffer is heard where the one before it ended, as on a device,
        // not when the output's thread got round to handing it over: that
        // thread may wake late on a busy machine without the sound moving.
        void Write(const uint8_t* data, size_t bytes) override {
            const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                Clock::now().time_since_epoch());
            m_timeline->Begin(now.count(), bytes);
            m_probe->Sound(reinterpret_cast<const int16_t*>(data),
                           bytes / static_cast<size_t>(m_format.BytesPerFrame()), m_format,
                           Clock::time_point(std::chrono::microseconds(m_timeline->Start())));
        }

      private:
        SyncProbe* m_probe;
        plat::audio::AudioFormat m_format;
        std::optional<plat::audio::PlaybackTimeline> m_timeline;
    };

    // A sink for each output made while this probe is the current one.
    plat::audio::AudioSinkFactory SinkFactory() {
        return [this] { return std::make_unique<Sink>(this); };
    }

    void MarkPlay() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_play = Clock::now();
    }
    // Milliseconds from MarkPlay to the first picture and the first sound;
    // negative while none came.
    double FirstPictureMs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures ? Ms(m_firstPicture - m_play) : -1;
    }
    double FirstSoundMs() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_soundFrames ? Ms(m_firstSound - m_play) : -1;
    }
    size_t Beeps() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_beeps.size();
    }
    size_t Whites() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_whites.size();
    }
    size_t Pictures() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pictures;
    }
    std::vector<Clock::time_point> BeepTimes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_beeps;
    }
    std::vector<Clock::time_point> WhiteTimes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_whites;
    }
    // Beep minus its white picture (ms) for every beep heard after `from`
    // with a white picture within half a second of it; positive when the
    // sound is late.
    std::vector<double> Offsets() {
        std::vector<double> out;
        for (const auto& pair : OffsetsAt()) out.push_back(pair.second);
        return out;
    }
    // The same with each beep's time in seconds after MarkPlay.
    std::vector<std::pair<double, double>> OffsetsAt() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::pair<double, double>> out;
        for (Clock::time_point beep : m_beeps) {
            double best = 1e9;
            for (Clock::time_point white : m_whites) {
                double d = Ms(beep - white);
                if (std::fabs(d) < std::fabs(best)) best = d;
            }
            if (std::fabs(best) < 500) out.push_back({Ms(beep - m_play) / 1000, best});
        }
        return out;
    }
    static double Ms(Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    }

  private:
    void Picture(bool white) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Clock::time_point now = Clock::now();
        if (m_pictures++ == 0) m_firstPicture = now;
        if (white && !m_lastWhite) m_whites.push_back(now);
        m_lastWhite = white;
    }
    // A buffer of sound that starts playing at `now`.
    void Sound(const int16_t* samples, size_t frames, const plat::audio::AudioFormat& format,
               Clock::time_point now) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_soundFrames == 0) m_firstSound = now;
        for (size_t i = 0; i < frames; ++i) {
            int level =
                std::abs(static_cast<int>(samples[i * static_cast<size_t>(format.channels)]));
            if (level > kLoud) {
                // A beep begins after at least 0.2 s of quiet.
                if (m_quietFrames > format.sampleRate / 5)
                    m_beeps.push_back(now + std::chrono::microseconds(
                                                static_cast<int64_t>(i * 1e6 / format.sampleRate)));
                m_quietFrames = 0;
            } else {
                ++m_quietFrames;
            }
        }
        m_soundFrames += frames;
    }

    static constexpr int kLoud = 1500;
    std::mutex m_mutex;
    Clock::time_point m_play, m_firstPicture, m_firstSound;
    size_t m_pictures = 0;
    size_t m_soundFrames = 0;
    size_t m_quietFrames = 1u << 30;
    bool m_lastWhite = false;
    std::vector<Clock::time_point> m_beeps, m_whites;
};
