// Play, Ranking and More games, the one-finger rule and the back key.
#include <gtest/gtest.h>

#include "board/AddSubLayer001.h"
#include "game/Settings.h"
#include "ranking/RankingScene001.h"
#include "title/TitleFixture.h"

namespace {

// Launches the title screen, sends it finger and key events, and checks what follows: a scene
// change, a store page, a click, a log line or a tint. FirstScene hands an owned touch to its
// began handlers, which set pressed flags, and then to its ended handlers, which act on a flag and
// clear it. Those flags and the id of the finger that owns the screen are the state carried from
// one event to the next. Saved settings must be written before launch(), and recorded audio
// cleared after it, so that start-up sounds are not taken for a tap's.
constexpr engine::Color kPressedGrey{166, 166, 166};
constexpr int kPlay = 1, kRanking = 2, kMoreGames = 3;

struct StageTap {
    const char* name;
    int button;
    bool effectsMuted;
};

class StageTapTest : public TitleTest, public ::testing::WithParamInterface<StageTap> {};

TEST_P(StageTapTest, EachButtonDoesItsJobWithOrWithoutEffects) {
    const StageTap& row = GetParam();
    // The store keeps the switch inverted: true under kSound means the effects are muted, just as
    // SoundTouch_End saves it.
    savePrefs([&](engine::Preferences& p) { p.setBool(pref::kSound, row.effectsMuted); });
    launch();
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    // Start-up preloads effects and starts the music; without this clear, front() below would
    // return one of those calls instead of the click.
    audioCalls().clear();

    tapOn(t->stageButton[row.button]);

    // StageTouch_End calls playEffect(1) whether or not effects are muted, so the muted rows check
    // that this call then records no playback.
    EXPECT_EQ(effectsPlayed(), row.effectsMuted ? 0 : 1);
    if (!row.effectsMuted) {
        const auto& click = audioCalls().calls().front();
        EXPECT_EQ(click.file, "22_CARTOON_BUBBLE,SMALL_BUBBLE_5.wav");
        EXPECT_FALSE(click.loop);
        EXPECT_FLOAT_EQ(click.pitch, 1.0f);
        EXPECT_FLOAT_EQ(click.pan, 1.0f);
        EXPECT_FLOAT_EQ(click.gain, 1.0f);
    }
    // Comparing with the row's button checks both directions: the line appears for its own button
    // and stays absent for the other two.
    EXPECT_EQ(logged("랭킹보기"), row.button == kRanking);
    EXPECT_EQ(logged("더 많은 게임"), row.button == kMoreGames);

    if (row.button == kMoreGames) {
        EXPECT_EQ(ui().urls(), std::vector<std::string>{gameSettings().moreGamesUrl});
        EXPECT_FALSE(engine::director().transitioning());
        EXPECT_EQ(title(), t) << "the title stays after opening the store page";
        // The touch turned the tile grey on the way down; palette entry 4 here shows that
        // StageTouch_End gave it its own colour back.
        EXPECT_EQ(t->stageButton[kMoreGames]->color(), palette(4));
        return;
    }

    EXPECT_TRUE(ui().urls().empty());
    // The title fades out for 0.7 s; nothing reaches it meanwhile, not even back.
    wait(0.65f);
    // 0.65 s lies just inside the 0.7 s fade, so the back key below arrives while the change is
    // still running. On an idle title the same key would end the app.
    EXPECT_TRUE(engine::director().transitioning());
    back();
    EXPECT_FALSE(engine::director().ended());
    ASSERT_TRUE(settle());
    // From here on t points to a freed layer, so the remaining checks look up the current layer
    // and never use t.
    EXPECT_EQ(title(), nullptr);
    if (row.button == kPlay) {
        EXPECT_NE(layerAs<AddSubLayer001>(), nullptr) << "a new game is on screen";
    } else {
        EXPECT_NE(layerAs<RankingScene001>(), nullptr) << "the ranking is on screen";
    }
    EXPECT_EQ(engine::director().outgoingScene(), nullptr) << "the title scene was freed after the fade";
    // If the dispatcher stayed disabled after the fade, the new scene would get no touches or
    // keys.
    EXPECT_TRUE(engine::eventDispatcher().enabled());
}

INSTANTIATE_TEST_SUITE_P(Title, StageTapTest,
                         ::testing::Values(StageTap{"Play", kPlay, false}, StageTap{"PlayMuted", kPlay, true},
                                           StageTap{"Ranking", kRanking, false},
                                           StageTap{"RankingMuted", kRanking, true},
                                           StageTap{"MoreGames", kMoreGames, false},
                                           StageTap{"MoreGamesMuted", kMoreGames, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Brackets the length of the fade: still running at 0.65 s, over at 0.75 s. A change to the 0.7 s
// fade that leaves this window fails here.
TEST_F(TitleTest, PlayFadesInTheGameWithinSevenTenths) {
    launch();
    tapOn(title()->stageButton[kPlay]);
    wait(0.65f);
    EXPECT_TRUE(engine::director().transitioning());
    wait(0.1f);
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_EQ(title(), nullptr);
}

// Buttons a finger can press, by what a player sees on screen.
enum class Spot { Play, Ranking, MoreGames, Sound, Track1, Track2 };

// Maps a Spot to its node on the given title. The pointers are read at the time of the call, so
// the title must be set up and still alive. The switch has no default, which lets a compiler warn
// when a new Spot is not handled; nullptr is left for values outside the enum.
engine::Node* nodeAt(const FirstScene& t, Spot spot) {
    switch (spot) {
        case Spot::Play: return t.stageButton[kPlay];
        case Spot::Ranking: return t.stageButton[kRanking];
        case Spot::MoreGames: return t.stageButton[kMoreGames];
        case Spot::Sound: return t.soundButton;
        case Spot::Track1: return t.bgmButton1;
        case Spot::Track2: return t.bgmButton2;
    }
    return nullptr;
}

struct Slide {
    const char* name;
    Spot from;
    Spot to;
};

class SlideTest : public TitleTest, public ::testing::WithParamInterface<Slide> {};

// An ended handler needs two things at once: the lift inside a button and that button's pressed
// flag. Here the first button has the flag but not the lift, and the second has the lift but not
// the flag, so neither acts.
TEST_P(SlideTest, PressingOneButtonAndLiftingOnAnotherFiresNothing) {
    launch();
    FirstScene* t = title();
    ASSERT_NE(t, nullptr);
    audioCalls().clear();
    const engine::Point from = centreOf(nodeAt(*t, GetParam().from));
    const engine::Point to = centreOf(nodeAt(*t, GetParam().to));

    down(from.x, from.y);
    // Proves that the press landed; otherwise a down that missed the button would also pass the
    // checks for silence below.
    EXPECT_EQ(nodeAt(*t, GetParam().from)->color(), kPressedGrey);
    move(to.x, to.y);
    up(to.x, to.y);

    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_TRUE(audioCalls().calls().empty()) << describe(audioCalls().calls());
    EXPECT_TRUE(ui().urls().empty());
    EXPECT_FALSE(logged("랭킹보기"));
    EXPECT_FALSE(SingleTon::getInstance()->effectsMuted);
    EXPECT_FALSE(SingleTon::getInstance()->musicMuted);
    // Only the move handler writes touchMovedPos, so this shows that the slide reached the title
    // as a move.
    EXPECT_EQ(t->touchMovedPos, to);
    // Every completed touch repaints all six buttons, whichever was pressed, so each must be back
    // on its own palette entry.
    EXPECT_EQ(t->stageButton[kPlay]->color(), palette(1));
    EXPECT_EQ(t->stageButton[kRanking]->color(), palette(5));
    EXPECT_EQ(t->stageButton[kMoreGames]->color(), palette(4));
    EXPECT_EQ(t->soundButton->color(), palette(2));
    EXPECT_EQ(t->bgmButton1->color(), palette(3));
    EXPECT_EQ(t->bgmButton2->color(), palette(10));
}

// The pairs cover slides inside one handler group, such as Play to Ranking, and across groups,
// such as Sound to Track2, where different began and ended handlers are involved.
INSTANTIATE_TEST_SUITE_P(Title, SlideTest,
                         ::testing::Values(Slide{"PlayToRanking", Spot::Play, Spot::Ranking},
                                           Slide{"RankingToMoreGames", Spot::Ranking, Spot::MoreGames},
                                           Slide{"MoreGamesToPlay", Spot::MoreGames, Spot::Play},
                                           Slide{"SoundToTrack2", Spot::Sound, Spot::Track2},
                                           Slide{"Track2ToSound", Spot::Track2, Spot::Sound},
                                           Slide{"PlayToSound", Spot::Play, Spot::Sound}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TitleTest, ASecondFingerIsIgnoredForItsWholeLife) {
    launch();
    FirstScene* t = title();
    const engine::Point blank = blankSpot();
    const engine::Point more = centreOf(t->stageButton[kMoreGames]);
    const engine::Point sound = centreOf(t->soundButton);

    // Finger 0 lands where no button is, yet it still takes ownership of the screen, and that is
    // what shuts finger 1 out.
    down(blank.x, blank.y, 0);
    down(more.x, more.y, 1);
    EXPECT_EQ(t->stageButton[kMoreGames]->color(), palette(4));
    move(sound.x, sound.y, 1);
    // Finger 1 went down and comes up on More games, which would open the page if it owned the
    // screen.
    up(more.x, more.y, 1);
    EXPECT_TRUE(ui().urls().empty());
    EXPECT_FALSE(logged("더 많은 게임"));
    EXPECT_FALSE(SingleTon::getInstance()->effectsMuted);

    // Lifting the owner must not fire anything on behalf of the second finger either.
    up(blank.x, blank.y, 0);
    EXPECT_TRUE(ui().urls().empty());

    // Once the first finger is gone the screen answers again.
    tap(more);
    EXPECT_EQ(ui().urls().size(), 1u);
}

TEST_F(TitleTest, ACancelledTouchLeavesItsButtonPressedForTheNextTouch) {
    launch();
    FirstScene* t = title();
    const engine::Point ranking = centreOf(t->stageButton[kRanking]);
    const engine::Point blank = blankSpot();

    down(ranking.x, ranking.y);
    // A cancel runs no ended handler, so neither the pressed flag nor the grey tint is reset.
    cancel(ranking.x, ranking.y);
    EXPECT_EQ(t->stageButton[kRanking]->color(), kPressedGrey);
    EXPECT_TRUE(t->stagePressed[kRanking]);
    EXPECT_FALSE(engine::director().transitioning());

    // A new touch that begins elsewhere but ends on Ranking fires it.
    down(blank.x, blank.y);
    // StageTouch_End compares the flag with the point of the lift and does not look at where this
    // touch began, so the flag left by the cancelled touch is enough.
    up(ranking.x, ranking.y);
    EXPECT_TRUE(logged("랭킹보기"));
    EXPECT_TRUE(engine::director().transitioning());
}

TEST_F(TitleTest, TheNextCompletedTouchClearsWhatACancelLeftPressed) {
    launch();
    FirstScene* t = title();
    const engine::Point play = centreOf(t->stageButton[kPlay]);
    const engine::Point sound = centreOf(t->soundButton);

    down(play.x, play.y);
    cancel(play.x, play.y);
    // A second press leaves the first flag alone, so Play and the sound switch are now both marked
    // as pressed.
    down(sound.x, sound.y);
    cancel(sound.x, sound.y);
    EXPECT_EQ(t->soundButton->color(), kPressedGrey);

    // The tap hits no button, but its end still runs the sound, music and stage handlers, and each
    // clears its flags and restores its tints without regard to the position.
    tap(blankSpot());
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_FALSE(SingleTon::getInstance()->effectsMuted);
    EXPECT_EQ(t->stageButton[kPlay]->color(), palette(1));
    EXPECT_EQ(t->soundButton->color(), palette(2));
    EXPECT_FALSE(t->stagePressed[kPlay]);
    EXPECT_FALSE(t->soundPressed);
}

TEST_F(TitleTest, BackOnTheTitleEndsTheApp) {
    launch();
    EXPECT_FALSE(engine::director().ended());
    back();
    EXPECT_TRUE(engine::director().ended());
}

TEST_F(TitleTest, AStorePageSettingThatIsNoWebAddressIsNotOpened) {
    // The settings object is shared by the whole test program. Restoring it in a destructor also
    // covers an early return from the ASSERT inside the loop, so later tests see the original
    // address.
    struct KeepStorePage {
        std::string kept = gameSettings().moreGamesUrl;
        ~KeepStorePage() { gameSettings().moreGamesUrl = kept; }
    } keep;
    for (const char* address : {"file:///etc/passwd", "https://example.org/a b", "; rm -rf ~", ""}) {
        gameSettings().moreGamesUrl = address;
        launch();
        ASSERT_NE(title(), nullptr);
        tapOn(title()->stageButton[kMoreGames]);
        // No address in the list may be opened, so the list of URLs stays empty through every
        // round.
        EXPECT_TRUE(ui().urls().empty()) << address;
        // This line is logged before the address is checked, so it tells a refused address from a
        // tap that missed the button.
        EXPECT_TRUE(logged("더 많은 게임")) << address;
    }
}

}  // namespace
