// The mixer backend on SDL's dummy sound driver: the game's own music and effects load
// and play without a complaint, odd requests are reported once, and a machine with no
// usable sound device runs silently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "game/QuarvoApp.h"
#include "platform/MixerAudio.h"
#include "state/SingleTon.h"

namespace platformtest {
namespace {

class MixerAudioTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine::runtimeStarted()) engine::stopRuntime();
        SingleTon::discard();
        unsetenv("SDL_AUDIODRIVER");
    }

    // Starts the game with a mixer on the given SDL sound driver.
    platform::MixerAudio* launchWithDriver(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        engine::setLogMuted(true);
        engine::clearLog();
        auto mixer = std::make_unique<platform::MixerAudio>();
        platform::MixerAudio* raw = mixer.get();
        engine::RuntimeConfig config;
        config.resourceDir = QUARVO_TEST_RESOURCE_DIR;
        config.preferencesFile = ::testing::TempDir() + "/quarvo-mixer-prefs.json";
        config.audio = std::move(mixer);
        engine::startRuntime(std::move(config));
        nativeEntry().onLaunch();
        return raw;
    }

    static int platformLinesContaining(const std::string& part) {
        int n = 0;
        for (const auto& line : engine::logLines()) n += line.tag == "platform" && line.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(MixerAudioTest, TheGamesOwnSoundsLoadAndPlayOnARealMixer) {
    platform::MixerAudio* mixer = launchWithDriver("dummy");
    ASSERT_TRUE(mixer->deviceOpen());
    // The launch started track 1 and preloaded every effect; play each of them too.
    const SingleTon* shared = SingleTon::getInstance();
    for (int k = 1; k <= 7; ++k) shared->playEffect(k);
    engine::audio().playMusic(kMusicTrack2, true);
    engine::audio().setMusicVolume(0.4f);
    EXPECT_EQ(platformLinesContaining("cannot"), 0);
}

TEST_F(MixerAudioTest, OddRequestsAreReportedOnce) {
    launchWithDriver("dummy");
    for (int i = 0; i < 3; ++i) engine::audio().playEffect(SingleTon::getInstance()->effectFile[1], false, 1.5f, 0.0f, 1.0f);
    EXPECT_EQ(platformLinesContaining("pitch"), 1);
    for (int i = 0; i < 3; ++i) engine::audio().playEffect("no-such-sound.wav", false, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(platformLinesContaining("no-such-sound.wav"), 1);
    // A track whose file is gone is said, not waited for: the desktop has every file at start.
    engine::audio().playMusic("no-such-track.mp3", true);
    EXPECT_EQ(platformLinesContaining("cannot play the music no-such-track.mp3"), 1);
    engine::audio().playMusic(kMusicTrack2, true);
    EXPECT_EQ(platformLinesContaining("cannot play the music " + std::string(kMusicTrack2)), 0);
}

TEST_F(MixerAudioTest, WithoutASoundDeviceTheGameRunsSilently) {
    platform::MixerAudio* mixer = launchWithDriver("no-such-driver");
    EXPECT_FALSE(mixer->deviceOpen());
    EXPECT_EQ(platformLinesContaining("no sound device"), 1);
    SingleTon::getInstance()->playEffect(1);
    engine::audio().stopMusic();
    engine::director().advance(0.5f);
    EXPECT_EQ(platformLinesContaining("no sound device"), 1);
}

}  // namespace
}  // namespace platformtest
