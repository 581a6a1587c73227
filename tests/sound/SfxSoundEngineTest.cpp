/*
 * Runs the sound engine against a real OpenAL implementation and checks its results both through
 * its own getters and by querying OpenAL directly. The fixture builds a new engine for each of its
 * tests; a test loads a tone into a numbered buffer entry before playing it, because playing an
 * empty entry is refused. The tests cover how a source is picked, how the buffer table grows and
 * reports failures, muting, owned source handles and loading in the background. The last test
 * renders the mix into memory and measures each channel.
 */
#include <gtest/gtest.h>

#include <AL/alext.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxAsynchBufferLoader.h"
#include "sound/SfxSoundEngine.h"
#include "sound/SfxSoundSource.h"
#include "tests/sound/WavWriter.h"

namespace {

// One second of a 16-bit mono tone at 22050 Hz.
std::vector<std::int16_t> Tone(int frames = 22050, double hz = 440.0) {
    std::vector<std::int16_t> v(frames);
    // The peak of 12000 stays well inside the 16-bit range, so the cast cannot overflow.
    for (int i = 0; i < frames; ++i)
        v[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * i / 22050.0));
    return v;
}

class SfxEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_ = SfxSoundEngine::create();
        ASSERT_TRUE(engine_->functioning())
            << "OpenAL's null output must be available (ALSOFT_DRIVERS=null)";
    }
    bool LoadTone(int soundId) {
        auto t = Tone();
        // The size argument is in bytes, two per sample: 22050 samples make 44100 bytes.
        return engine_->loadBufferFromDataSoundDataFormatSizeFreq(
            soundId, t.data(), AL_FORMAT_MONO16, static_cast<ALsizei>(t.size() * 2), 22050);
    }
    ALint State(ALuint source) {
        ALint s = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }
    // OpenAL reports buffer 0 for a source with nothing attached, which is how the unload test
    // sees that a source was detached.
    ALint Attached(ALuint source) {
        ALint b = 0;
        alGetSourcei(source, AL_BUFFER, &b);
        return b;
    }
    std::shared_ptr<SfxSoundEngine> engine_;
};

}  // namespace

TEST_F(SfxEngine, StartsWithThirtyTwoSourcesInOneGroup) {
    EXPECT_EQ(engine_->sourceTotal(), 32);
    EXPECT_EQ(engine_->sourceGroupTotal(), 1);
    EXPECT_EQ(engine_->bufferTotal(), 64);
    EXPECT_TRUE(engine_->getGainWorks());
    EXPECT_TRUE(engine_->enabled());
    EXPECT_FALSE(engine_->mute());
    // The fixture's direct OpenAL queries act on the current context, so they reach this engine's
    // sources only while its context is the current one.
    EXPECT_EQ(alcGetCurrentContext(), engine_->openALContext());
}

TEST_F(SfxEngine, ThirtyThirdPlayTakesTheOldestSource) {
    ASSERT_TRUE(LoadTone(0));
    std::vector<ALuint> played;
    // The sounds loop so that all 32 sources stay busy; a source whose sound had run out would be
    // free, and the next play would not have to take one over.
    for (int i = 0; i < 32; ++i) {
        const ALuint s =
            engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1.0f, 0.0f, 1.0f, true);
        ASSERT_NE(s, kSfxMuted);
        ASSERT_NE(s, kSfxNoSource);
        played.push_back(s);
    }
    // std::unique finds only neighbouring duplicates, hence the sort. It works on a copy because
    // the order of play is needed below.
    std::vector<ALuint> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "32 different sources";
    for (ALuint s : played) EXPECT_EQ(State(s), AL_PLAYING);
    const ALuint s33 =
        engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1.0f, 0.0f, 1.0f, true);
    // Sources are taken over in the order they were started: the 33rd play gets the first source
    // and the 34th the second.
    EXPECT_EQ(s33, played[0]);
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1.0f, 0.0f, 1.0f, true),
              played[1]);
}

TEST_F(SfxEngine, NonInterruptibleGroupRunsOutOfSources) {
    ASSERT_TRUE(LoadTone(0));
    // The 32 sources are split into 2 for group 0 and 30 for group 1, so two looping sounds fill
    // group 0.
    engine_->defineSourceGroups({2, 30});
    ASSERT_EQ(engine_->sourceGroupTotal(), 2);
    engine_->setSourceGroupNonInterruptibleIsNonInterruptible(0, true);
    const ALuint a = engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true);
    const ALuint b = engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true);
    EXPECT_NE(a, b);
    // A non-interruptible group does not give up a playing source, so the third play fails where
    // an ordinary group would take over the oldest.
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true), kSfxNoSource);
    // The other group's sources are untouched by group 0.
    const ALuint c = engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 1, 1, 0, 1, true);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    engine_->stopSound(a);
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true), a)
        << "a stopped source is free";
}

TEST_F(SfxEngine, GroupsBeyondTheSourcesGetWhatIsLeft) {
    ASSERT_TRUE(LoadTone(0));
    // The sizes add up to 45 but there are 32 sources. Group 0 takes 30, group 1 gets the 2 that
    // remain and group 2 gets none.
    engine_->defineSourceGroups({30, 10, 5});
    // Group 2 exists but is empty, so it reports the lack of a source, just like a full
    // non-interruptible group.
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 2, 1, 0, 1, false), kSfxNoSource);
    EXPECT_NE(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 1, 1, 0, 1, false), kSfxNoSource);
}

TEST_F(SfxEngine, PlayOutsideTheTablesIsRefused) {
    ASSERT_TRUE(LoadTone(0));
    struct Case {
        const char* name;
        int soundId;
        int group;
        ALuint expected;
    };
    // The two refusal values differ in cause: a sound that cannot be played gives kSfxMuted, and a
    // group index outside the table gives kSfxNoSource.
    const Case cases[] = {
        {"negative sound id", -1, 0, kSfxMuted},
        {"sound id past the table", 1000, 0, kSfxMuted},
        {"empty buffer", 5, 0, kSfxMuted},
        {"negative group", 0, -1, kSfxNoSource},
        {"group past the table", 0, 7, kSfxNoSource},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            engine_->playSoundSourceGroupIdPitchPanGainLoop(c.soundId, c.group, 1, 0, 1, false),
            c.expected)
            << c.name;
    }
    // A disabled group answers kSfxMuted, not kSfxNoSource: it still has its sources but is
    // silenced.
    engine_->setSourceGroupEnabledEnabled(0, false);
    EXPECT_FALSE(engine_->sourceGroupEnabled(0));
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, false), kSfxMuted)
        << "disabled group";
    engine_->setSourceGroupEnabledEnabled(0, true);
    EXPECT_TRUE(engine_->sourceGroupEnabled(0));
    engine_->setEnabled(false);
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, false), kSfxMuted)
        << "disabled engine";
    engine_->setEnabled(true);
    EXPECT_NE(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, false), kSfxMuted);
}

TEST_F(SfxEngine, BufferTableGrowsInStepsOfSixteen) {
    // Entry 63 is the last of the initial 64, so nothing grows yet; entry 64 is the first to need
    // another step.
    ASSERT_TRUE(LoadTone(63));
    EXPECT_EQ(engine_->bufferTotal(), 64);
    ASSERT_TRUE(LoadTone(64));
    EXPECT_EQ(engine_->bufferTotal(), 80);
    ASSERT_TRUE(LoadTone(80));
    EXPECT_EQ(engine_->bufferTotal(), 96);
    ASSERT_TRUE(LoadTone(95));
    EXPECT_EQ(engine_->bufferTotal(), 96);
    // Entry 200 needs at least 201 entries. From 96 the table takes seven steps of 16 in one load,
    // to 208.
    ASSERT_TRUE(LoadTone(200));
    EXPECT_EQ(engine_->bufferTotal(), 208);
    EXPECT_NE(engine_->playSoundSourceGroupIdPitchPanGainLoop(200, 0, 1, 0, 1, false), kSfxMuted);
}

TEST_F(SfxEngine, DurationFollowsFormatSizeAndRate) {
    std::vector<std::uint8_t> bytes(44100, 128);
    struct Case {
        ALenum format;
        ALsizei size;
        ALsizei freq;
        float seconds;
    };
    // Seconds are size / (channels * bytes per sample) / rate. For the 16-bit stereo case, 44100 /
    // 4 / 22050 = 0.5; for the last one, 30000 / 2 / 44100 = 0.3401361.
    const Case cases[] = {
        {AL_FORMAT_STEREO8, 44100, 22050, 1.0f},      {AL_FORMAT_MONO8, 44100, 22050, 2.0f},
        {AL_FORMAT_MONO16, 44100, 22050, 1.0f},       {AL_FORMAT_STEREO16, 44100, 22050, 0.5f},
        {AL_FORMAT_MONO16, 30000, 44100, 0.3401361f},  // fractions are kept
    };
    for (const Case& c : cases) {
        // Each case loads into entry 1 again, so the getters must report the latest load and keep
        // nothing of the one before.
        ASSERT_TRUE(engine_->loadBufferFromDataSoundDataFormatSizeFreq(1, bytes.data(), c.format,
                                                                       c.size, c.freq));
        EXPECT_FLOAT_EQ(engine_->bufferDurationInSeconds(1), c.seconds) << c.format;
        EXPECT_EQ(engine_->bufferSizeInBytes(1), c.size);
        EXPECT_EQ(engine_->bufferFrequencyInHertz(1), c.freq);
    }
    EXPECT_EQ(engine_->bufferDurationInSeconds(2), -1.0f) << "an empty entry has no rate";
    EXPECT_EQ(engine_->bufferDurationInSeconds(-1), -1.0f);
    // The table holds 64 entries, so 64 is the first index past its end.
    EXPECT_EQ(engine_->bufferDurationInSeconds(64), -1.0f);
    EXPECT_EQ(engine_->bufferSizeInBytes(64), -1);
    EXPECT_EQ(engine_->bufferFrequencyInHertz(-3), -1);
}

TEST_F(SfxEngine, FailedLoadsMarkTheEntry) {
    EXPECT_FALSE(engine_->loadBufferFromDataSoundDataFormatSizeFreq(3, nullptr, AL_FORMAT_MONO16,
                                                                    10, 22050));
    EXPECT_EQ(engine_->bufferState(3), kSfxBufferFailed);
    std::int16_t s[4] = {};
    // 0x1234 is not a format OpenAL accepts. The load fails, marks the entry and leaves an error
    // code to read.
    EXPECT_FALSE(engine_->loadBufferFromDataSoundDataFormatSizeFreq(4, s, 0x1234, 8, 22050))
        << "unknown format";
    EXPECT_EQ(engine_->bufferState(4), kSfxBufferFailed);
    EXPECT_NE(engine_->lastErrorCode(), AL_NO_ERROR);
    EXPECT_FALSE(
        engine_->loadBufferFromDataSoundDataFormatSizeFreq(-1, s, AL_FORMAT_MONO16, 8, 22050));
    // A failed entry loads again.
    EXPECT_TRUE(
        engine_->loadBufferFromDataSoundDataFormatSizeFreq(4, s, AL_FORMAT_MONO16, 8, 22050));
    EXPECT_EQ(engine_->bufferState(4), kSfxBufferLoaded);
    EXPECT_FALSE(engine_->loadBufferFilePath(5, "/nonexistent/file.wav"));
    EXPECT_EQ(engine_->bufferState(5), kSfxBufferFailed);
}

TEST_F(SfxEngine, UnloadDetachesPlayingSources) {
    ASSERT_TRUE(LoadTone(0));
    const ALuint s = engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true);
    ASSERT_EQ(State(s), AL_PLAYING);
    // OpenAL refuses to delete a buffer that is attached to a source, so the sources using it have
    // to be stopped and detached first.
    EXPECT_TRUE(engine_->unloadBuffer(0));
    EXPECT_EQ(State(s), AL_STOPPED);
    EXPECT_EQ(Attached(s), 0);
    EXPECT_EQ(engine_->bufferState(0), kSfxBufferEmpty);
    EXPECT_EQ(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, true), kSfxMuted);
    EXPECT_FALSE(engine_->unloadBuffer(64));
    ASSERT_TRUE(LoadTone(0));
    ASSERT_TRUE(LoadTone(0)) << "loading over a loaded entry replaces it";
}

TEST_F(SfxEngine, MuteKeepsTheMasterGainForLater) {
    engine_->setMasterGain(0.5f);
    EXPECT_FLOAT_EQ(engine_->masterGain(), 0.5f);
    engine_->setMute(true);
    // Starting from -1 keeps a query that wrote nothing from passing for a gain of 0.
    ALfloat listener = -1;
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f);
    EXPECT_FLOAT_EQ(engine_->masterGain(), 0.5f);
    // A gain set while muted is only stored. Unmuting then applies 0.8, the latest value, not the
    // 0.5 that was in force when muting began.
    engine_->setMasterGain(0.8f);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_EQ(listener, 0.0f) << "nothing audible changes while muted";
    engine_->setMute(false);
    alGetListenerf(AL_GAIN, &listener);
    EXPECT_FLOAT_EQ(listener, 0.8f);
}

TEST_F(SfxEngine, SoundSourceHandleOwnsItsSourceUntilReleased) {
    ASSERT_TRUE(LoadTone(0));
    auto handle = engine_->soundSourceForSoundSourceGroupId(0, 0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->soundId(), 0);
    EXPECT_FLOAT_EQ(handle->gain(), 1.0f);
    EXPECT_FALSE(handle->looping());
    EXPECT_FLOAT_EQ(handle->durationInSeconds(), 1.0f);
    // 64 plays would go twice round all 32 sources, so a handle's source that was still in
    // rotation would turn up here.
    for (int i = 0; i < 64; ++i) {
        ASSERT_NE(engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, false),
                  handle->sourceId());
    }
    handle->setPan(0.25f);
    EXPECT_FLOAT_EQ(handle->pan(), 0.25f);
    handle->setMute(true);
    EXPECT_FLOAT_EQ(handle->gain(), 1.0f) << "muted: the stored gain";
    // As with the engine's master gain, a gain set on a muted handle is kept and shows after
    // unmuting.
    handle->setGain(0.3f);
    handle->setMute(false);
    EXPECT_FLOAT_EQ(handle->gain(), 0.3f);
    EXPECT_TRUE(handle->play());
    EXPECT_TRUE(handle->isPlaying());
    // Disabling also stops a sound that is already playing; it does more than block later plays.
    handle->setEnabled(false);
    EXPECT_FALSE(handle->isPlaying());
    EXPECT_FALSE(handle->play()) << "a disabled source does not play";

    // The id has to be read before the reset, since the handle is gone afterwards.
    const ALuint owned = handle->sourceId();
    handle.reset();
    bool seen = false;
    // One full round of 32 plays is enough for a source that is back in rotation to come up.
    for (int i = 0; i < 32 && !seen; ++i) {
        seen = engine_->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1, 0, 1, false) == owned;
    }
    EXPECT_TRUE(seen) << "the released source is back in rotation";
}

TEST_F(SfxEngine, AsynchronousLoadReportsProgressAndCompletion) {
    const std::string dir = soundtest::TempDir("async");
    std::vector<std::shared_ptr<SfxBufferLoadRequest>> requests;
    for (int i = 0; i < 3; ++i) {
        const std::string path = dir + "/s" + std::to_string(i) + ".wav";
        // The files hold 100, 200 and 300 bytes of samples, so the size check below also proves
        // that each file went into its own entry.
        std::vector<std::uint8_t> pcm(100 * (i + 1), static_cast<std::uint8_t>(i));
        ASSERT_TRUE(soundtest::WriteFile(path, soundtest::MakeWav({}, pcm)));
        requests.push_back(std::make_shared<SfxBufferLoadRequest>(10 + i, path));
    }
    // The missing file shows that one failed request neither stops the others nor holds back the
    // completion notice.
    requests.push_back(std::make_shared<SfxBufferLoadRequest>(13, dir + "/missing.wav"));
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    auto& nc = plat::NotificationCenter::Default();
    // The observer is added before loading starts; otherwise a quick load could finish unnoticed
    // and the wait would time out.
    auto id =
        nc.AddObserver(this, kSfxN_AsynchLoadComplete, nullptr, [&](const plat::Notification&) {
            // Setting the flag under the lock means the waiting thread cannot miss the wake-up
            // between testing the flag and going to sleep.
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
    engine_->loadBuffersAsynchronously(requests);
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers a load that finished before the wait began as well as spurious
        // wake-ups.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return done; }));
    }
    // The callback refers to this test's local variables, so it must be gone before they are.
    nc.RemoveObserver(id);
    // Progress counts finished requests, failed ones included, so it reaches 1 with one of the
    // four failed.
    EXPECT_EQ(engine_->asynchLoadProgress(), 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine_->bufferState(10 + i), kSfxBufferLoaded);
        EXPECT_EQ(engine_->bufferSizeInBytes(10 + i), 100 * (i + 1));
    }
    EXPECT_EQ(engine_->bufferState(13), kSfxBufferFailed);
}

// Renders through OpenAL's loopback device so the mix can be inspected.
TEST(SfxEngineLoopback, PannedEffectLandsInTheRightChannel) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) GTEST_SKIP() << "no loopback device";
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ASSERT_TRUE(openLoopback && render);
    // The opener must be in place before create, because the device is opened there. It supplies
    // attributes for 16-bit stereo at 22050 Hz, which is the layout the render buffer below
    // assumes.
    SfxSoundEngine::setDeviceOpener([&](std::vector<ALCint>& attrs) {
        attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                 ALC_SHORT_SOFT,           ALC_FREQUENCY,   22050};
        return openLoopback(nullptr);
    });
    auto engine = SfxSoundEngine::create();
    // Clearing the opener lets later engines open their usual device, and drops a callback that
    // refers to this test's locals.
    SfxSoundEngine::setDeviceOpener(nullptr);
    ASSERT_TRUE(engine->functioning());
    auto tone = Tone();
    ASSERT_TRUE(engine->loadBufferFromDataSoundDataFormatSizeFreq(
        0, tone.data(), AL_FORMAT_MONO16, static_cast<ALsizei>(tone.size() * 2), 22050));
    // Returns the summed squares of the left and right samples for one play. Earlier sounds are
    // stopped first so that they do not leak into the measurement.
    auto energy = [&](float pan) {
        engine->stopAllSounds();
        const ALuint s =
            engine->playSoundSourceGroupIdPitchPanGainLoop(0, 0, 1.0f, pan, 1.0f, false);
        EXPECT_NE(s, kSfxNoSource);
        std::vector<std::int16_t> out(4096 * 2);
        // These 1024 frames are overwritten by the next call. Together the two calls use 5120
        // frames, well within the tone's 22050, so the sound does not run out.
        render(engine->openALDevice(), out.data(),
               1024);  // gain changes ramp in over the first frames
        render(engine->openALDevice(), out.data(), 4096);
        std::pair<double, double> lr{0, 0};
        for (std::size_t i = 0; i < out.size(); i += 2) {
            lr.first += double(out[i]) * out[i];
            lr.second += double(out[i + 1]) * out[i + 1];
        }
        return lr;
    };
    auto right = energy(1.0f);
    EXPECT_GT(right.second, 0.0);
    // Four times the energy is twice the amplitude, so this asks for a clear lean to one side, not
    // for silence on the other.
    EXPECT_GT(right.second, 4 * right.first) << "pan +1 is heard on the right";
    auto left = energy(-1.0f);
    EXPECT_GT(left.first, 4 * left.second);
    engine->setMute(true);
    auto muted = energy(1.0f);
    // A ten-thousandth of the energy is a hundredth of the amplitude.
    EXPECT_LT(muted.first + muted.second, right.second * 1e-4) << "muted: silence (dither aside)";
}
