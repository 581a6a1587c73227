/*
 * Takes the static player through a whole life: preload, play, unload, end, and then a fresh
 * start. Two classes share a name here: sfx::SfxPlayer is the one being driven, and the global
 * ::SfxPlayer gives access to the engine and buffer manager behind it. That state outlives a
 * single test, so each test finishes with end.
 */
#include <gtest/gtest.h>

#include <AL/al.h>

#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxAudioManager.h"
#include "sound/SfxBufferManager.h"
#include "sound/SfxPlayer.h"
#include "sound/sfx/SfxPlayer.h"
#include "tests/sound/WavWriter.h"

TEST(SfxStaticPlayer, PreloadPlayUnloadStopEndThenPreloadAgain) {
    const std::string dir = soundtest::TempDir("static");
    const std::string a = dir + "/audio0.wav";
    const std::string b = dir + "/audio1.wav";
    for (const auto& p : {a, b}) {
        ASSERT_TRUE(
            soundtest::WriteFile(p, soundtest::MakeWav({}, std::vector<std::uint8_t>(4410, 7))));
    }
    int managers = 0;
    // Counts how often an audio manager comes up. Two preloads in a row must share one manager,
    // and a preload after end must make a second.
    auto id = plat::NotificationCenter::Default().AddObserver(
        nullptr, kSfxN_AudioManagerInitialised, nullptr,
        [&](const plat::Notification&) { ++managers; });

    sfx::SfxPlayer::sharedEngine();
    sfx::SfxPlayer::preloadEffect(a.c_str());
    sfx::SfxPlayer::preloadEffect(b.c_str());
    EXPECT_EQ(managers, 1);
    SfxBufferManager* buffers = ::SfxPlayer::bufferManager();
    // Buffer ids are handed out in order of preloading, so the second file has id 1.
    EXPECT_EQ(buffers->bufferForFileCreate(b, false), 1);

    const unsigned int source = sfx::SfxPlayer::playEffect(a.c_str(), true);
    ASSERT_NE(source, kSfxMuted);
    ASSERT_NE(source, kSfxNoSource);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    sfx::SfxPlayer::stopAllEffects();
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);

    sfx::SfxPlayer::unloadEffect(a.c_str());
    // Unloading the first file puts its id, 0, on the list of freed ids.
    EXPECT_EQ(buffers->freedBuffers(), std::vector<int>{0});
    EXPECT_EQ(sfx::SfxPlayer::playEffect((dir + "/missing.mp3").c_str()), kSfxMuted);

    sfx::SfxPlayer::end();
    EXPECT_EQ(::SfxPlayer::existingEngine(), nullptr);
    EXPECT_EQ(SfxAudioManager::existingManager(), nullptr);

    sfx::SfxPlayer::preloadEffect(b.c_str());
    EXPECT_EQ(managers, 2) << "a new manager after end";
    EXPECT_EQ(::SfxPlayer::bufferManager()->bufferForFileCreate(b, false), 0)
        << "ids start again at 0";
    sfx::SfxPlayer::end();
    sfx::SfxPlayer::end();  // a second end finds nothing to do
    // The callback refers to the local counter, so it must not outlive this test.
    plat::NotificationCenter::Default().RemoveObserver(id);
}

TEST(SfxStaticPlayer, TypeIdIsTheHashOfItsTypeName) {
    // h = h * 16777619 ^ toupper(c) over "N3sfx9SfxPlayerE", worked out by hand.
    EXPECT_EQ(sfx::SfxPlayer::sharedEngine()->getClassTypeInfo(), 1549619676u);
    sfx::SfxPlayer::end();
}
