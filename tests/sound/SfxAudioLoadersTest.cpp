/*
 * Checks how WAV and MP3 files are turned into samples, an AL format and a rate. Most tests build
 * a file in memory, write it to a temporary folder and load it back; the tone and random-damage
 * tests also read MP3 fixtures. The PCM and decoding readers are called directly for their own
 * formats, and the general loader where the file name has to pick between them. A load that fails
 * must return false, and several tests also require the output to be left empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sound/SfxAudioLoaders.h"
#include "tests/sound/WavWriter.h"

using soundtest::MakeWav;
using soundtest::WavSpec;

namespace {

// A repeatable byte pattern: 3, 10, 17 and so on, reaching 255 at index 36 and wrapping to 6 at
// index 37. Neighbouring bytes differ, so samples that are shifted or swapped do not compare
// equal.
std::vector<std::uint8_t> Ramp(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

class SfxLoaders : public ::testing::Test {
  protected:
    std::string dir_ = soundtest::TempDir("loaders");
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        // EXPECT_TRUE and not ASSERT_TRUE, because the fatal macros contain a plain return and
        // cannot be used in a method that returns a value.
        EXPECT_TRUE(soundtest::WriteFile(path, bytes));
        return path;
    }
};

}  // namespace

TEST_F(SfxLoaders, WavLayoutsDecodeBitExactly) {
    struct Case {
        const char* name;
        WavSpec spec;
        std::size_t bytes;
        ALenum format;
    };
    // The leading numbers of a spec are the WAV format tag (1 is PCM, 3 is float), channels, rate
    // and bits per sample; the flags after them choose the extensible header and the extra junk
    // chunk.
    const Case cases[] = {
        {"mono8", {1, 1, 8000, 8}, 101, AL_FORMAT_MONO8},
        {"mono16", {1, 1, 22050, 16}, 200, AL_FORMAT_MONO16},
        {"stereo8", {1, 2, 11025, 8}, 64, AL_FORMAT_STEREO8},
        {"stereo16", {1, 2, 44100, 16}, 400, AL_FORMAT_STEREO16},
        {"extensible", {1, 2, 48000, 16, true}, 40, AL_FORMAT_STEREO16},
        {"junk_chunk", {1, 1, 16000, 16, false, true}, 20, AL_FORMAT_MONO16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pcm = Ramp(c.bytes);
        SfxAudioData out;
        ASSERT_TRUE(
            SfxLoadPcmFileData(Write(std::string(c.name) + ".wav", MakeWav(c.spec, pcm)), out));
        EXPECT_EQ(out.format, c.format);
        EXPECT_EQ(out.frequency, static_cast<ALsizei>(c.spec.rate));
        // Comparing whole vectors also checks the length. In the 101-byte case, an odd-sized data
        // chunk, a padding byte counted as sound would show up here.
        EXPECT_EQ(out.samples, pcm);
    }
}

TEST_F(SfxLoaders, DamagedOrUnsupportedWavYieldsNoData) {
    const auto pcm = Ramp(64);
    auto bytes = MakeWav({}, pcm);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The cut points follow the plain WAV layout: 12 bytes of RIFF header, 8 of format chunk
    // header and 16 of format data. 20 bytes thus end before the format data, and 36 end just
    // before the data chunk. Dropping the first 4 bytes removes the RIFF mark.
    std::vector<Case> cases = {
        {"empty", {}},
        {"not_riff", std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end())},
        {"header_only", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20)},
        {"three_channels", MakeWav({1, 3, 22050, 16}, Ramp(60))},
        {"24_bit", MakeWav({1, 1, 22050, 24}, Ramp(60))},
        {"float", MakeWav({3, 1, 22050, 16}, Ramp(60))},
        {"no_data_chunk", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 36)},
    };
    // A format chunk claiming more bytes than the file holds.
    auto hugeFmt = bytes;
    // Bytes 16 to 19 hold the format chunk's size, lowest byte first, so these four make
    // 0x7FFFFFFF, or 2147483647 bytes.
    hugeFmt[16] = 0xFF;
    hugeFmt[17] = 0xFF;
    hugeFmt[18] = 0xFF;
    hugeFmt[19] = 0x7F;
    cases.push_back({"huge_format_chunk", hugeFmt});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SfxAudioData out;
        // A stale value is planted so that the check for 0 below proves that a failed load resets
        // the output.
        out.format = 123;
        EXPECT_FALSE(SfxLoadPcmFileData(Write(std::string(c.name) + ".wav", c.bytes), out));
        EXPECT_TRUE(out.samples.empty());
        EXPECT_EQ(out.format, 0);
    }
    SfxAudioData out;
    EXPECT_FALSE(SfxLoadPcmFileData(dir_ + "/missing.wav", out));
    EXPECT_FALSE(SfxLoadPcmFileData(dir_, out)) << "a folder is not a sound";
}

TEST_F(SfxLoaders, LyingDataSizeIsBoundedByTheFile) {
    // Writers that stream often leave 0xFFFFFFFF in the data size.
    WavSpec spec;
    spec.channels = 2;
    spec.dataSizeOverride = 0xFFFFFFFF;
    // A stereo frame of 16-bit samples takes 4 bytes, so 402 bytes hold 100 frames and 2 spare
    // bytes, and 400 remain.
    const auto pcm = Ramp(402);  // not a whole frame count: the tail is dropped
    SfxAudioData out;
    ASSERT_TRUE(SfxLoadPcmFileData(Write("streamed.wav", MakeWav(spec, pcm)), out));
    EXPECT_EQ(out.samples.size(), 400u);
    EXPECT_EQ(0, std::memcmp(out.samples.data(), pcm.data(), 400));
}

TEST_F(SfxLoaders, ExtensionChoosesTheReader) {
    const auto wav = MakeWav({}, Ramp(32));
    SfxAudioData out;
    EXPECT_TRUE(SfxLoadAudioFileData(Write("noext", wav), out)) << "no extension reads as PCM";
    // If case mattered, this file would go to the decoder, which refuses WAV bytes as the last
    // check shows.
    EXPECT_TRUE(SfxLoadAudioFileData(Write("upper.WAV", wav), out));
    // A WAV under another extension goes to the decoder, which refuses it.
    EXPECT_FALSE(SfxLoadAudioFileData(Write("wrong.mp3", wav), out));
}

namespace {

struct ToneStats {
    double frequency;
    double rms;
};

// Frequency from rising zero crossings, level as RMS, over the steady middle.
ToneStats Measure(const SfxAudioData& d, int channels, int channel) {
    // Reads the bytes as interleaved 16-bit samples, so it must only be given data in one of the
    // 16-bit formats.
    const auto* s = reinterpret_cast<const std::int16_t*>(d.samples.data());
    const std::size_t frames = d.samples.size() / (2 * channels);
    // The window runs from 20% to 60% of the sound, which keeps the encoder's delay at the start
    // and its padding at the end out of the figures.
    const std::size_t a = frames / 5;
    const std::size_t b = frames * 3 / 5;
    double sum = 0;
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double v = s[i * channels + channel];
        sum += v * v;
        // A crossing is a negative sample followed by one at or above zero. The test i > a keeps
        // the comparison inside the window.
        if (i > a && s[(i - 1) * channels + channel] < 0 && v >= 0) {
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    }
    ToneStats t;
    // n crossings span n - 1 periods. For example, 5 crossings from frame 1000 to frame 1200 at
    // 22050 Hz give 4 * 22050 / 200 = 441 Hz. Fewer than two give 0, which avoids dividing by
    // zero.
    t.frequency =
        crossings > 1 ? (crossings - 1) * d.frequency / static_cast<double>(last - first) : 0;
    t.rms = std::sqrt(sum / static_cast<double>(b - a)) / 32768.0;
    return t;
}

}  // namespace

TEST_F(SfxLoaders, Mp3DecodesToTheKnownTone) {
    struct Case {
        const char* file;
        int channels;
        ALenum format;
        ALsizei rate;
    };
    const Case cases[] = {
        {"tone440_mono.mp3", 1, AL_FORMAT_MONO16, 22050},
        {"tone440_stereo.mp3", 2, AL_FORMAT_STEREO16, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SfxAudioData out;
        ASSERT_TRUE(
            SfxLoadAudioFileData(std::string(SHOWROOM_FIXTURES_DIR) + "/sound/" + c.file, out));
        EXPECT_EQ(out.format, c.format);
        EXPECT_EQ(out.frequency, c.rate);
        const double seconds = out.samples.size() / (2.0 * c.channels * c.rate);
        EXPECT_GT(seconds, 0.49);
        EXPECT_LT(seconds, 0.65);  // encoder delay and padding
        // Left (or mono): 440 Hz at half scale; right: 880 Hz at quarter scale.
        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch);
            // A sine's RMS is its peak divided by the square root of 2. Half scale gives about
            // 0.354, or 0.336 after the 5% loss; quarter scale gives about 0.168.
            ToneStats t = Measure(out, c.channels, ch);
            EXPECT_NEAR(t.frequency, ch == 0 ? 440.0 : 880.0, 2.0);
            // The encoder loses about 5% of the level (ffmpeg decodes the same).
            EXPECT_NEAR(t.rms, (ch == 0 ? 0.5 : 0.25) / std::sqrt(2.0) * 0.95, 0.01);
        }
    }
}

TEST_F(SfxLoaders, UndecodableCompressedFileYieldsNoData) {
    SfxAudioData out;
    // An MP3 frame starts with a 0xFF byte and three more set bits. In this pattern 0xFF is always
    // followed by 6, so the decoder finds no frame to start from.
    EXPECT_FALSE(SfxLoadDecodedFileData(Write("noise.mp3", Ramp(3000)), out));
    EXPECT_TRUE(out.samples.empty());
    EXPECT_FALSE(SfxLoadDecodedFileData(Write("empty.mp3", {}), out));
    EXPECT_FALSE(SfxLoadDecodedFileData(dir_ + "/missing.mp3", out));
}

TEST_F(SfxLoaders, DamagedFilesNeverReadOutOfBounds) {
    // Bytes of valid files flipped at random: every load either fails or
    // yields whole frames (the sanitizer build watches the reads).
    std::vector<std::vector<std::uint8_t>> seeds = {
        MakeWav({1, 2, 22050, 16, true, true}, Ramp(64)), MakeWav({1, 1, 8000, 8}, Ramp(33))};
    std::FILE* mp3 = std::fopen(SHOWROOM_FIXTURES_DIR "/sound/tone440_mono.mp3", "rb");
    ASSERT_NE(mp3, nullptr);
    std::vector<std::uint8_t> mp3Bytes(8192);
    // Shrinks the buffer to what was read, so that a shorter fixture leaves no zero bytes at the
    // end of the seed.
    mp3Bytes.resize(std::fread(mp3Bytes.data(), 1, mp3Bytes.size(), mp3));
    std::fclose(mp3);
    seeds.push_back(mp3Bytes);
    std::uint32_t state = 12345;
    // The unsigned arithmetic wraps by definition and the start value is fixed, so a failing round
    // can be repeated.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 300; ++round) {
        auto bytes = seeds[round % seeds.size()];
        const int flips = 1 + next() % 8;
        for (int i = 0; i < flips; ++i)
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next() >> 24);
        // The new length lies between 0 and one less than the old, so a file may become empty but
        // never grows.
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        // The MP3 is the third seed, at index 2. Its extension must match, since the loader picks
        // the reader by name.
        const bool isMp3 = round % seeds.size() == 2;
        SfxAudioData out;
        const std::string path = Write(isMp3 ? "fuzz.mp3" : "fuzz.wav", bytes);
        if (SfxLoadAudioFileData(path, out)) {
            // Stereo 16-bit frames take 4 bytes and mono 8-bit frames 1; the remaining two
            // formats, mono 16-bit and stereo 8-bit, both take 2.
            const std::size_t frame = (out.format == AL_FORMAT_STEREO16) ? 4
                                      : (out.format == AL_FORMAT_MONO8)  ? 1
                                                                         : 2;
            EXPECT_EQ(out.samples.size() % frame, 0u) << round;
            EXPECT_LE(out.samples.size(), kSfxMaxDecodedBytes);
        }
    }
}
