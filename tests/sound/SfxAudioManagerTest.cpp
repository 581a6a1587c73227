/*
 * Runs the effect player, its manager, buffer ids and engine through start, play, interruption and
 * shutdown. These objects are shared by the whole process and are built on first use, so each test
 * gets them through the shared accessors and the fixture ends them afterwards. Events are brought
 * in from outside, through the shared audio session or posted notifications, and the tests then
 * read the outcome from the manager, the session and the current AL context.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxAudioManager.h"
#include "sound/SfxBufferManager.h"
#include "sound/SfxPlayer.h"
#include "sound/SfxSoundEngine.h"
#include "tests/sound/WavWriter.h"

using plat::audio::AudioSession;
using plat::audio::AudioSessionCategory;

namespace {

class SfxFacade : public ::testing::Test {
  protected:
    void SetUp() override {
        // The session is shared by the whole process, so settings left by an earlier test have to
        // go before this one starts.
        AudioSession::Shared().Reset();
        dir_ = soundtest::TempDir("facade");
        // The three files have the same content, so any difference between their buffer ids can
        // only come from their paths.
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            std::vector<std::uint8_t> pcm(2205 * 2, 0x10);
            ASSERT_TRUE(soundtest::WriteFile(dir_ + "/" + name, soundtest::MakeWav({}, pcm)));
        }
        // Registered before a test first asks for the manager; otherwise the notification of its
        // creation would be missed and the count would be one short.
        initialised_ = plat::NotificationCenter::Default().AddObserver(
            this, kSfxN_AudioManagerInitialised, nullptr,
            [this](const plat::Notification&) { ++managersMade_; });
    }
    void TearDown() override {
        // Without this the next test would meet the old engine, with buffer ids already handed
        // out.
        SfxPlayer::end();
        // The sleeper is static and may hold a lambda that refers to a local vector of the
        // finished test, so it must not stay installed.
        SfxAudioManager::setRetrySleeper(nullptr);
        // The observer's lambda captures this, so it has to be gone before the fixture is
        // destroyed.
        plat::NotificationCenter::Default().RemoveObserver(initialised_);
        AudioSession::Shared().Reset();
    }
    std::string Path(const char* name) { return dir_ + "/" + name; }

    std::string dir_;
    int managersMade_ = 0;
    plat::NotificationCenter::ObserverId initialised_ = 0;
};

}  // namespace

TEST_F(SfxFacade, PreloadPlayUnloadStopEndAndStartAgain) {
    SfxPlayer* player = SfxPlayer::sharedEngine();
    EXPECT_EQ(managersMade_, 1);
    SfxBufferManager* buffers = SfxPlayer::bufferManager();
    ASSERT_TRUE(buffers);
    ASSERT_TRUE(SfxPlayer::soundEngine()->functioning());

    player->preloadEffect(Path("a.wav"));
    player->preloadEffect(Path("b.wav"));
    // With false as the second argument this is a pure lookup: it returns the id the path already
    // has, or -1 if it has none, and assigns nothing.
    EXPECT_EQ(buffers->bufferForFileCreate(Path("a.wav"), false), 0);
    EXPECT_EQ(buffers->bufferForFileCreate(Path("b.wav"), false), 1);
    player->preloadEffect(Path("a.wav"));
    EXPECT_EQ(buffers->nextBufferId(), 2) << "a preloaded file keeps its id";

    // Played without a preload: loaded on the spot.
    const ALuint s = player->playEffectLoop(Path("c.wav"), true);
    EXPECT_NE(s, kSfxMuted);
    EXPECT_NE(s, kSfxNoSource);
    EXPECT_EQ(buffers->bufferForFileCreate(Path("c.wav"), false), 2);
    ALint state = 0;
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    player->stopAllEffects();
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);

    // Freed ids come back last-freed first.
    player->unloadEffect(Path("never-loaded.wav"));
    // Unloading an unknown path must not put an id on the free list, or a later file could be
    // given an id that is not free.
    EXPECT_TRUE(buffers->freedBuffers().empty());
    // Freeing a.wav and then b.wav leaves ids 0 and 1 on the list, with 1 on top. The next preload
    // takes 1, so a.wav comes back as 1 and b.wav as 0, the reverse of before.
    player->unloadEffect(Path("a.wav"));
    player->unloadEffect(Path("b.wav"));
    EXPECT_EQ(buffers->bufferForFileCreate(Path("a.wav"), false), -1);
    player->preloadEffect(Path("a.wav"));
    EXPECT_EQ(buffers->bufferForFileCreate(Path("a.wav"), false), 1);
    player->preloadEffect(Path("b.wav"));
    EXPECT_EQ(buffers->bufferForFileCreate(Path("b.wav"), false), 0);

    // A file that cannot load is muted and gives its id back.
    EXPECT_EQ(player->playEffectLoop(Path("missing.wav"), false), kSfxMuted);
    // Ids 0 to 2 are in use, so the missing file was given 3, and the failed load put it on the
    // free list.
    EXPECT_EQ(buffers->freedBuffers(), std::vector<int>{3});

    // From here on the accessors return null until the engine is built again, so the code below
    // fetches everything anew instead of using player and buffers.
    SfxPlayer::end();
    EXPECT_EQ(SfxPlayer::existingEngine(), nullptr);
    EXPECT_EQ(SfxAudioManager::existingManager(), nullptr);
    EXPECT_EQ(SfxPlayer::bufferManager(), nullptr);

    // Everything is built again, ids from 0.
    SfxPlayer::sharedEngine()->preloadEffect(Path("c.wav"));
    EXPECT_EQ(managersMade_, 2);
    EXPECT_EQ(SfxPlayer::bufferManager()->bufferForFileCreate(Path("c.wav"), false), 0);
    EXPECT_NE(SfxPlayer::sharedEngine()->playEffectLoop(Path("c.wav"), false), kSfxMuted);
}

TEST_F(SfxFacade, MuteAndEnableReachEngineAndChannels) {
    SfxPlayer* player = SfxPlayer::sharedEngine();
    player->setEffectsVolume(0.6f);
    player->setMute(true);
    SfxAudioManager* manager = SfxPlayer::audioManager();
    EXPECT_TRUE(manager->mute());
    EXPECT_TRUE(SfxPlayer::soundEngine()->mute());
    EXPECT_TRUE(manager->audioSourceForChannel(0)->mute());
    EXPECT_TRUE(manager->audioSourceForChannel(1)->mute());
    // Muting does not overwrite the volume, so the value set before is still reported.
    EXPECT_FLOAT_EQ(player->effectsVolume(), 0.6f);
    // Mute is lifted first, so that the refusal below can only come from the engine being
    // disabled.
    player->setMute(false);
    player->setEnabled(false);
    EXPECT_FALSE(SfxPlayer::soundEngine()->enabled());
    EXPECT_EQ(player->playEffectLoop(Path("a.wav"), false), kSfxMuted);
}

TEST_F(SfxFacade, ModeChoosesTheSessionCategory) {
    struct Case {
        SfxAudioManagerMode mode;
        bool otherAudio;
        AudioSessionCategory category;
        bool music;
    };
    // FxPlusMusicIfNoOtherAudio is the one mode listed with both values of otherAudio: it gives
    // SoloAmbient with music when nothing else plays, and Ambient without music when something
    // does. The last row is a value outside the enumeration, which must fall back to Ambient
    // without music.
    const Case cases[] = {
        {SfxAudioManagerMode::FxOnly, false, AudioSessionCategory::Ambient, false},
        {SfxAudioManagerMode::FxPlusMusic, true, AudioSessionCategory::SoloAmbient, true},
        {SfxAudioManagerMode::FxPlusMusicIfNoOtherAudio, false, AudioSessionCategory::SoloAmbient,
         true},
        {SfxAudioManagerMode::FxPlusMusicIfNoOtherAudio, true, AudioSessionCategory::Ambient,
         false},
        {SfxAudioManagerMode::MediaPlayback, false, AudioSessionCategory::Playback, true},
        {SfxAudioManagerMode::PlayAndRecord, false, AudioSessionCategory::PlayAndRecord, true},
        {static_cast<SfxAudioManagerMode>(9), true, AudioSessionCategory::Ambient, false},
    };
    SfxAudioManager* manager = SfxAudioManager::sharedManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Set before the mode, because setMode is the step that is expected to take other audio
        // into account.
        AudioSession::Shared().SetOtherAudioPlaying(c.otherAudio);
        manager->setMode(c.mode);
        EXPECT_EQ(AudioSession::Shared().Category(), c.category);
        EXPECT_EQ(manager->willPlayBackgroundMusic(), c.music);
    }
    // Music does not start where the mode says it would not.
    const std::string music = Path("a.wav");
    // The manager is still in the last case's mode, so the music is refused. The loop setting is
    // stored all the same: true becomes -1 loops.
    manager->playBackgroundMusicLoop(music, true);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(manager->backgroundMusic()->numberOfLoops(), -1);
    AudioSession::Shared().SetOtherAudioPlaying(false);
    manager->setMode(SfxAudioManagerMode::FxPlusMusic);
    manager->playBackgroundMusicLoop(music, false);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    int finished = 0;
    manager->setBackgroundMusicCompletionListener([&] { ++finished; });
    // Ends the sound by hand on the underlying player, so the listener can be checked without
    // waiting for the file to play out.
    manager->backgroundMusic()->audioSourcePlayer()->FinishPlaying();
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(manager->isDeviceMuted() == false);
    AudioSession::Shared().SetAudioRoute("");
    EXPECT_TRUE(manager->isDeviceMuted());
}

TEST_F(SfxFacade, InterruptionDropsAndRestoresTheContextWithRetries) {
    SfxAudioManager* manager = SfxAudioManager::sharedManager();
    // Kept so that the later checks can tell that the same context is made current again, and not
    // a new one.
    ALCcontext* ctx = manager->soundEngine()->openALContext();
    ASSERT_TRUE(manager->audioSessionSetActive(true));
    std::vector<double> sleeps;
    // Replaces the real pauses between attempts, so the test records their lengths without waiting
    // for them.
    SfxAudioManager::setRetrySleeper([&](double s) { sleeps.push_back(s); });

    AudioSession::Shared().BeginInterruption();
    EXPECT_TRUE(manager->isInterrupted());
    EXPECT_FALSE(manager->audioSessionActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);

    // Three failed attempts are each followed by a pause of 0.5, and the fourth succeeds, hence
    // exactly three entries.
    AudioSession::Shared().FailNextActivations(3);
    AudioSession::Shared().EndInterruption();
    EXPECT_FALSE(manager->isInterrupted());
    EXPECT_EQ(sleeps, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_TRUE(manager->audioSessionActive());
    EXPECT_EQ(alcGetCurrentContext(), ctx);

    // Activation that never succeeds gives up after ten retries; the context
    // comes back all the same.
    sleeps.clear();
    AudioSession::Shared().BeginInterruption();
    // More failures than the retry limit, so only the limit can end the loop.
    AudioSession::Shared().FailNextActivations(100);
    AudioSession::Shared().EndInterruption();
    EXPECT_EQ(sleeps.size(), 10u);
    EXPECT_EQ(alcGetCurrentContext(), ctx);
}

TEST_F(SfxFacade, BadContextNotificationResumesAnInterruptedSession) {
    SfxAudioManager* manager = SfxAudioManager::sharedManager();
    ALCcontext* ctx = manager->soundEngine()->openALContext();
    // Enters the interrupted state through the manager directly, so the session sends no end of
    // interruption and the notification below is the only thing that can resume it.
    manager->audioSessionInterrupted();
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    // The checks follow at once, so they rely on Post running its observers before it returns.
    plat::NotificationCenter::Default().Post(kSfxN_BadAlContext);
    EXPECT_FALSE(manager->isInterrupted());
    EXPECT_EQ(alcGetCurrentContext(), ctx);
}

TEST_F(SfxFacade, ResignPausesAndResumesPlayingChannels) {
    AudioSession::Shared().SetOtherAudioPlaying(false);
    SfxAudioManager* manager = SfxAudioManager::sharedManager();
    // With automatic handling on, the posted notifications alone must pause and resume; the test
    // makes no further call for it.
    manager->setResignBehaviorAutoHandle(SfxResignBehavior::PauseAndResume, true);
    manager->playBackgroundMusicLoop(Path("a.wav"), true);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    auto& nc = plat::NotificationCenter::Default();
    nc.Post(kSfxUIApplicationWillResignActiveNotification);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    EXPECT_EQ(AudioSession::Shared().Category(), AudioSessionCategory::Ambient);
    // The mark is set on the channel that was playing and not on the idle one, so becoming active
    // again can tell which channels to restart.
    EXPECT_TRUE(manager->backgroundMusic()->systemPaused());
    EXPECT_FALSE(manager->audioSourceForChannel(1)->systemPaused());
    nc.Post(kSfxUIApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    // Coming back restores the category as well as the sound, undoing the switch to Ambient made
    // on resigning.
    EXPECT_EQ(AudioSession::Shared().Category(), AudioSessionCategory::SoloAmbient);
    nc.Post(kSfxUIApplicationWillTerminateNotification);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}
