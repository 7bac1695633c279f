// Opening the app: the saved settings come back, the music starts, the title shows them.
#include <gtest/gtest.h>

#include "support/TestNames.h"
#include "title/TitleFixture.h"

namespace {

// Starts the app on prepared settings and checks what the title then plays, shows and remembers.
// The parameterised tests follow one path: a row's values go into the preferences file, launch()
// reads them, and the test compares the recorded audio, the shared SingleTon state and the title's
// nodes with the row. Writing must come before launch(), because later changes to the file would
// not be part of that start-up. The first-run test writes nothing and so covers the defaults.
struct SavedStart {
    const char* name;
    std::function<void(engine::Preferences&)> saved;
    const char* expectedTrack;  // null: no music starts
    // Expected even when no track starts, because start-up sets the volume in every row.
    float expectedVolume;
    bool effectsMuted;
    // Opacities of the off marks: 255 shows a mark and 0 hides it.
    std::uint8_t soundMark, mark1, mark2;
};

// kBgm and kSound are stored as muted flags, so true means off. With the music off, the chosen
// track still starts, at volume 0, and both track marks show. Track 7 starts no music, but since
// it is not 1, showMusicMarks takes its last branch: mark 1 shows and mark 2 stays hidden.
const SavedStart kSavedStarts[] = {
    {"EmptyStore", [](engine::Preferences&) {}, kMusicTrack1, 0.25f, false, 0, 0, 255},
    {"MusicOffStartsTrackSilent", [](engine::Preferences& p) { p.setBool(pref::kBgm, true); },
     kMusicTrack1, 0.0f, false, 0, 255, 255},
    {"TrackTwo", [](engine::Preferences& p) { p.setInteger(pref::kBgmNumber, 2); }, kMusicTrack2, 0.25f,
     false, 0, 255, 0},
    {"TrackTwoMusicOff",
     [](engine::Preferences& p) {
         p.setInteger(pref::kBgmNumber, 2);
         p.setBool(pref::kBgm, true);
     },
     kMusicTrack2, 0.0f, false, 0, 255, 255},
    {"EffectsOff", [](engine::Preferences& p) { p.setBool(pref::kSound, true); }, kMusicTrack1, 0.25f, true,
     255, 0, 255},
    {"UnknownTrackPlaysNothing", [](engine::Preferences& p) { p.setInteger(pref::kBgmNumber, 7); }, nullptr,
     0.25f, false, 0, 255, 0},
};

class SavedStartTest : public TitleTest, public ::testing::WithParamInterface<SavedStart> {};

TEST_P(SavedStartTest, MusicAndMarksFollowTheSavedSettings) {
    const SavedStart& row = GetParam();
    savePrefs(row.saved);
    launch();
    ASSERT_NE(title(), nullptr);

    std::vector<engine::AudioCall> expected;
    if (row.expectedTrack) expected.push_back({"playMusic", row.expectedTrack, true});
    // The order is part of the check: the track starts first and its volume is set after it.
    expected.push_back({"setMusicVolume", "", false, row.expectedVolume});
    const auto music = musicCalls();
    // Must be an ASSERT, since the loop below indexes both lists by the same counter and would
    // read past the end of a shorter one.
    ASSERT_EQ(music.size(), expected.size()) << describe(music);
    for (std::size_t i = 0; i < music.size(); ++i) {
        EXPECT_EQ(music[i].op, expected[i].op) << describe(music);
        EXPECT_EQ(music[i].file, expected[i].file) << describe(music);
        EXPECT_EQ(music[i].loop, expected[i].loop) << describe(music);
        // The expected playMusic entry names no volume, so that call is compared with the default
        // of AudioCall; the saved volume is checked on the setMusicVolume entry.
        EXPECT_FLOAT_EQ(music[i].volume, expected[i].volume) << describe(music);
    }

    EXPECT_EQ(SingleTon::getInstance()->effectsMuted, row.effectsMuted);
    EXPECT_EQ(title()->soundOffMark->opacity(), row.soundMark);
    EXPECT_EQ(title()->bgmOffMark1->opacity(), row.mark1);
    EXPECT_EQ(title()->bgmOffMark2->opacity(), row.mark2);
}

INSTANTIATE_TEST_SUITE_P(Title, SavedStartTest, ::testing::ValuesIn(kSavedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleTest, FirstRunPreloadsTheEffectsInOrderAndShowsNoBestScore) {
    launch();
    ASSERT_NE(title(), nullptr);

    std::vector<std::string> preloaded;
    // Start-up also records music calls, so the preloads are filtered out in the order they were
    // made.
    for (const auto& call : audioCalls().calls())
        if (call.op == "preloadEffect") preloaded.push_back(call.file);
    const std::vector<std::string> effects = {
        "22_CARTOON_BUBBLE,SMALL_BUBBLE_5.wav",       "22_CARTOON_BUBBLE,SMALL_BUBBLE_6.wav",
        "28_CARTOON_DRIP,SINGLE_DRIP,ICE_4.wav",      "23_CARTOON_BUBBLE, SMALL BUBBLE, LOW_3.wav",
        "29_CARTOON_DRIP, SINGLE DRIP, WATER_1.wav",  "28_CARTOON_DRIP,SINGLE_DRIP,ICE_3.wav",
        "91_CARTOON_GRIND, RATCHET, COMIC X4_1_1.wav",
    };
    // Comparing whole vectors catches a missing, extra or repeated file as well as a changed
    // order.
    EXPECT_EQ(preloaded, effects);
    // Preloading must stay inaudible: no effect may be played before the player touches anything.
    EXPECT_EQ(effectsPlayed(), 0);

    EXPECT_EQ(title()->bestScoreLabel->text(), "0");
    EXPECT_EQ(title()->titleLabel->text(), "< Quarvo >");
    EXPECT_TRUE(SingleTon::getInstance()->myName.empty());
    EXPECT_EQ(SingleTon::getInstance()->adsDue, 0);
}

struct SavedName {
    const char* name;
    bool registered;
    const char* expectedName;
    const char* expectedLog;
};

class SavedNameTest : public TitleTest, public ::testing::WithParamInterface<SavedName> {};

TEST_P(SavedNameTest, ANameCountsOnlyOnceRegistered) {
    const SavedName& row = GetParam();
    // Both rows store the same name and differ only in the registered flag, so any difference in
    // the result comes from that flag.
    savePrefs([&](engine::Preferences& p) {
        p.setString(pref::kMyName, "Mina");
        p.setBool(pref::kMyNameCheck, row.registered);
    });
    launch();
    // Without the flag the stored "Mina" is ignored and the name in memory stays empty.
    EXPECT_EQ(SingleTon::getInstance()->myName, row.expectedName);
    EXPECT_EQ(SingleTon::getInstance()->myNameRegistered, row.registered);
    EXPECT_TRUE(logged(row.expectedLog));
}

INSTANTIATE_TEST_SUITE_P(Title, SavedNameTest,
                         ::testing::Values(SavedName{"Registered", true, "Mina", "이름저장"},
                                           SavedName{"NotRegistered", false, "", "이름없음"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BestScoreText {
    int saved;
    const char* shown;
};

class BestScoreTest : public TitleTest, public ::testing::WithParamInterface<BestScoreText> {};

// The score is saved as a plain integer; the separator is added only when the title builds its
// label.
TEST_P(BestScoreTest, TheBestScoreCarriesAtMostOneSeparator) {
    savePrefs([&](engine::Preferences& p) { p.setInteger(pref::kBestScore, GetParam().saved); });
    launch();
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->bestScoreLabel->text(), GetParam().shown);
}

// 999 and 1000 sit on either side of the limit where the separator starts. 1005 needs its zeros
// kept, since unpadded it would read "1,5". 1234567 shows that the millions get no second
// separator.
INSTANTIATE_TEST_SUITE_P(Title, BestScoreTest,
                         ::testing::Values(BestScoreText{0, "0"}, BestScoreText{999, "999"},
                                           BestScoreText{1000, "1,000"}, BestScoreText{1005, "1,005"},
                                           BestScoreText{1234567, "1234,567"}),
                         [](const auto& info) { return "Shows_" + caseName(info.param.shown); });

}  // namespace
