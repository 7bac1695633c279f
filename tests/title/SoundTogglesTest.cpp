// The sound switch and the two music buttons: what the player hears, sees and keeps.
#include <gtest/gtest.h>

#include "title/TitleFixture.h"

namespace {

// Taps the title's sound switch and music buttons and compares the recorded audio calls, the off
// marks, the shared state and the saved preferences with what each tap should leave. The tables
// give a starting state, a tap and the expected result; the starting state is saved before the
// launch, which reads it. Most tests then clear the recorded calls so that the launch's own music
// does not count, while the restart test checks just those launch calls. Both saved flags are true
// for off, not for on.
constexpr engine::Color kPressedGrey{166, 166, 166};

// Compares the calls in order, field by field. The sizes are asserted first so that the loop
// cannot index past the shorter list; that assertion leaves this helper alone, and the calling
// test goes on. The text in `shown` is printed with a failure.
void expectMusic(const std::vector<engine::AudioCall>& actual, const std::vector<engine::AudioCall>& expected,
                 const std::string& shown) {
    ASSERT_EQ(actual.size(), expected.size()) << shown;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].op, expected[i].op) << "call " << i << ": " << shown;
        EXPECT_EQ(actual[i].file, expected[i].file) << "call " << i << ": " << shown;
        EXPECT_EQ(actual[i].loop, expected[i].loop) << "call " << i << ": " << shown;
        EXPECT_FLOAT_EQ(actual[i].volume, expected[i].volume) << "call " << i << ": " << shown;
    }
}

// The volume is left at AudioCall's default, so a recorded playMusic must carry that default too;
// the level is expected as a setMusicVolume call of its own.
engine::AudioCall play(const char* track) { return {"playMusic", track, true}; }
engine::AudioCall stop() { return {"stopMusic", "", false}; }
engine::AudioCall volume(float v) { return {"setMusicVolume", "", false, v}; }

struct SoundSwitch {
    const char* name;
    bool mutedBefore;
    bool mutedAfter;
    // Opacity of the off mark: 255 when effects are muted, 0 when they are on.
    std::uint8_t markAfter;
    int clicks;
};

class SoundSwitchTest : public TitleTest, public ::testing::WithParamInterface<SoundSwitch> {};

TEST_P(SoundSwitchTest, TheSwitchFlipsEffectsAndClicksOnlyWhenTheyComeBack) {
    const SoundSwitch& row = GetParam();
    savePrefs([&](engine::Preferences& p) { p.setBool(pref::kSound, row.mutedBefore); });
    launch();
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    audioCalls().clear();

    tapOn(t->soundButton);

    EXPECT_EQ(SingleTon::getInstance()->effectsMuted, row.mutedAfter);
    EXPECT_EQ(t->soundOffMark->opacity(), row.markAfter);
    EXPECT_EQ(savedPrefs().getBool(pref::kSound), row.mutedAfter);
    EXPECT_TRUE(savedHas(pref::kSound));
    // The click obeys the state after the flip: Mute goes from on to off and gives 0 clicks,
    // Unmute goes from off to on and gives 1.
    EXPECT_EQ(effectsPlayed(), row.clicks);
    EXPECT_TRUE(musicCalls().empty()) << "effects never touch the music volume";
    EXPECT_EQ(t->soundButton->color(), palette(2));
}

INSTANTIATE_TEST_SUITE_P(Title, SoundSwitchTest,
                         ::testing::Values(SoundSwitch{"Mute", false, true, 255, 0},
                                           SoundSwitch{"Unmute", true, false, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One tap on a music button, from a given track and on/off state to the next.
struct MusicTouch {
    const char* name;
    int trackBefore;
    bool musicOffBefore;
    int button;
    std::vector<engine::AudioCall> music;
    int trackAfter;
    bool musicOffAfter;
    // A mark is 0 for the track that is playing and 255 otherwise, so with the music off both are
    // 255.
    std::uint8_t mark1, mark2;
    const char* logLine;  // null: neither music line is written
};

// All eight mixes of track, on/off and button. The current track's button turns the music off
// (volume 0, then stop) or on again (volume, then play). The other button stops, sets the volume
// and plays its own track, even if the music was off. A tap sets track 1 to 0.25 and track 2 to
// 0.4. Only the on/off rows expect a log line, and the "bgm1" one is written for track 2 as well.
const MusicTouch kMusicTouches[] = {
    {"Track1On_Button1_Off", 1, false, 1, {volume(0.0f), stop()}, 1, true, 255, 255, "bgm1 소리안나옴"},
    {"Track1On_Button2_Track2", 1, false, 2, {stop(), volume(0.4f), play(kMusicTrack2)}, 2, false, 255, 0,
     nullptr},
    {"Track1Off_Button1_On", 1, true, 1, {volume(0.25f), play(kMusicTrack1)}, 1, false, 0, 255, "bgm 소리나옴"},
    {"Track1Off_Button2_Track2", 1, true, 2, {stop(), volume(0.4f), play(kMusicTrack2)}, 2, false, 255, 0,
     nullptr},
    {"Track2On_Button1_Track1", 2, false, 1, {stop(), volume(0.25f), play(kMusicTrack1)}, 1, false, 0, 255,
     nullptr},
    {"Track2On_Button2_Off", 2, false, 2, {volume(0.0f), stop()}, 2, true, 255, 255, "bgm1 소리안나옴"},
    {"Track2Off_Button1_Track1", 2, true, 1, {stop(), volume(0.25f), play(kMusicTrack1)}, 1, false, 0, 255,
     nullptr},
    {"Track2Off_Button2_On", 2, true, 2, {volume(0.4f), play(kMusicTrack2)}, 2, false, 255, 0, "bgm 소리나옴"},
};

class MusicTouchTest : public TitleTest, public ::testing::WithParamInterface<MusicTouch> {};

TEST_P(MusicTouchTest, AMusicButtonMovesTheMusicOnByOneStep) {
    const MusicTouch& row = GetParam();
    savePrefs([&](engine::Preferences& p) {
        p.setInteger(pref::kBgmNumber, row.trackBefore);
        p.setBool(pref::kBgm, row.musicOffBefore);
    });
    launch();
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    audioCalls().clear();

    tapOn(row.button == 1 ? t->bgmButton1 : t->bgmButton2);

    const auto music = musicCalls();
    expectMusic(music, row.music, describe(music));
    EXPECT_EQ(effectsPlayed(), 1);
    EXPECT_EQ(audioCalls().calls().back().op, "playEffect") << "the click follows the music change";
    EXPECT_EQ(t->bgmOffMark1->opacity(), row.mark1);
    EXPECT_EQ(t->bgmOffMark2->opacity(), row.mark2);

    auto* shared = SingleTon::getInstance();
    EXPECT_EQ(shared->bgmNumber, row.trackAfter);
    EXPECT_EQ(shared->musicMuted, row.musicOffAfter);
    const engine::Preferences saved = savedPrefs();
    EXPECT_EQ(saved.getInteger(pref::kBgmNumber), row.trackAfter);
    EXPECT_EQ(saved.getBool(pref::kBgm), row.musicOffAfter);

    // The null test comes first because a std::string cannot be built from a null pointer. Both
    // lines are checked in each row, so a row that expects one also proves that the other was not
    // written.
    EXPECT_EQ(logged("bgm1 소리안나옴"), row.logLine && std::string(row.logLine) == "bgm1 소리안나옴");
    EXPECT_EQ(logged("bgm 소리나옴"), row.logLine && std::string(row.logLine) == "bgm 소리나옴");
    EXPECT_EQ(t->bgmButton1->color(), palette(3));
    EXPECT_EQ(t->bgmButton2->color(), palette(10));
}

INSTANTIATE_TEST_SUITE_P(Title, MusicTouchTest, ::testing::ValuesIn(kMusicTouches),
                         [](const auto& info) { return std::string(info.param.name); });

// What the player chose on the title is what the next start of the app plays and shows.
struct KeptChoice {
    const char* name;
    std::vector<int> taps;  // 0: sound switch, 1 and 2: the music buttons
    // The music calls of the second launch, in the order a start makes them: play, then volume.
    std::vector<engine::AudioCall> startMusic;
    bool effectsMuted;
    std::uint8_t mark1, mark2;
};

// A start differs from a tap: it plays the saved track even when the music is off, at volume 0,
// and it gives track 2 a volume of 0.25, not 0.4. In Track2ThenOff the first tap moves from track
// 1 to track 2 and the second turns it off, so the restart plays track 2 at 0.
const KeptChoice kKeptChoices[] = {
    {"Track2", {2}, {play(kMusicTrack2), volume(0.25f)}, false, 255, 0},
    {"MusicOff", {1}, {play(kMusicTrack1), volume(0.0f)}, false, 255, 255},
    {"Track2ThenOff", {2, 2}, {play(kMusicTrack2), volume(0.0f)}, false, 255, 255},
    {"BackToTrack1", {2, 1}, {play(kMusicTrack1), volume(0.25f)}, false, 0, 255},
    {"EffectsOff", {0}, {play(kMusicTrack1), volume(0.25f)}, true, 0, 255},
};

class KeptChoiceTest : public TitleTest, public ::testing::WithParamInterface<KeptChoice> {};

TEST_P(KeptChoiceTest, TheNextStartRestoresTheChoice) {
    const KeptChoice& row = GetParam();
    launch();
    for (int button : row.taps) {
        // The title is fetched again for each tap, and once more after the restart, since a launch
        // stops the old session and its scene with it.
        FirstScene* t = title();
        tapOn(button == 0 ? t->soundButton : button == 1 ? t->bgmButton1 : t->bgmButton2);
    }

    launch();  // the app is closed and opened again
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    const auto music = musicCalls();
    expectMusic(music, row.startMusic, describe(music));
    EXPECT_EQ(SingleTon::getInstance()->effectsMuted, row.effectsMuted);
    EXPECT_EQ(t->soundOffMark->opacity(), row.effectsMuted ? 255 : 0);
    EXPECT_EQ(t->bgmOffMark1->opacity(), row.mark1);
    EXPECT_EQ(t->bgmOffMark2->opacity(), row.mark2);
}

INSTANTIATE_TEST_SUITE_P(Title, KeptChoiceTest, ::testing::ValuesIn(kKeptChoices),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleTest, WithEffectsOffTheMusicButtonsWorkSilently) {
    savePrefs([](engine::Preferences& p) { p.setBool(pref::kSound, true); });
    launch();
    audioCalls().clear();

    tapOn(title()->bgmButton2);
    tapOn(title()->bgmButton2);
    tapOn(title()->bgmButton1);

    // The first three calls are the move to track 2, the next two turn it off, and the last three
    // move to track 1, with a stop although the music was already stopped.
    expectMusic(musicCalls(),
                {stop(), volume(0.4f), play(kMusicTrack2), volume(0.0f), stop(), stop(), volume(0.25f),
                 play(kMusicTrack1)},
                describe(musicCalls()));
    EXPECT_EQ(effectsPlayed(), 0);
}

TEST_F(TitleTest, PressingOneTrackAndLiftingOnTheOtherOnlyRestoresTheTints) {
    launch();
    FirstScene* t = title();
    audioCalls().clear();
    ASSERT_FALSE(savedHas(pref::kBgmNumber)) << "a first run has no saved track";
    const engine::Point bgm1 = centreOf(t->bgmButton1);
    const engine::Point bgm2 = centreOf(t->bgmButton2);

    down(bgm1.x, bgm1.y);
    EXPECT_EQ(t->bgmButton1->color(), kPressedGrey);
    EXPECT_EQ(t->bgmButton2->color(), palette(10));
    // The finger lifts on a button it did not press, so neither button acts.
    up(bgm2.x, bgm2.y);

    EXPECT_TRUE(musicCalls().empty());
    EXPECT_EQ(effectsPlayed(), 0);
    EXPECT_EQ(t->bgmButton1->color(), palette(3));
    EXPECT_EQ(t->bgmButton2->color(), palette(10));
    EXPECT_FALSE(t->bgmPressed1);
    EXPECT_EQ(t->bgmOffMark1->opacity(), 0);
    EXPECT_EQ(t->bgmOffMark2->opacity(), 255);
    // The on/off flag stays unsaved although the track number is written.
    EXPECT_FALSE(savedHas(pref::kBgm));
    ASSERT_TRUE(savedHas(pref::kBgmNumber)) << "every finished touch saves the track";
    EXPECT_EQ(savedPrefs().getInteger(pref::kBgmNumber), 1);
}

TEST_F(TitleTest, ATouchOnTheSeamBetweenTheTrackButtonsPressesOnlyTheUpperOne) {
    launch();
    FirstScene* t = title();
    const engine::Rect upper = t->bgmButton1->boundingBox();
    // The upper button's bottom edge is also the lower button's top edge, so the point lies in
    // both boxes.
    const engine::Point seam{upper.x + upper.width / 2, upper.minY()};
    ASSERT_TRUE(t->bgmButton2->boundingBox().contains(seam));

    down(seam.x, seam.y);
    EXPECT_TRUE(t->bgmPressed1);
    EXPECT_FALSE(t->bgmPressed2);
    up(seam.x, seam.y);
    // Had button 2 taken the release, track 2 would be playing and musicMuted would be false.
    EXPECT_TRUE(SingleTon::getInstance()->musicMuted) << "track 1 was playing, so its button turned it off";
}

}  // namespace
