// The end of a game: a block resting in the top row ends it, the result screen shows,
// the best score is saved, and the next game's set-up requests one interstitial.
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "BoardHarness.h"
#include "support/TestNames.h"
#include "board/AdmobWrapper.h"
#include "state/PreferenceKeys.h"

namespace {

// Plays games to their end and checks the board, the result screen, the saved best score and the
// interstitial request. Most tests launch the app, start a game, place a nearly full lane and drop
// one block to finish it. State then lives in two places, the SingleTon in memory and the
// preferences file, and tests compare both or launch again to see what the file alone carries
// over. Launching comes before starting a game, because the game's set-up is what requests a due
// interstitial and the Java receiver must be registered by then.
class GameOverFlow : public BoardHarness {
protected:
    // Launches the app with the interstitial receiver the Java side would offer.
    void launchApp(std::uint32_t seed = 7) {
        launch(seed);
        engine::javaBridge().registerStaticMethod(kActivityClassPath, "showInterstitial", "()V", [] {});
    }
    // Counts from the bridge's own call record, which is why the registered receiver can have an
    // empty body. Class, name and signature must all match for a call to add 1.
    int interstitialRequests() const {
        int n = 0;
        for (const auto& call : engine::javaBridge().calls())
            n += call.classPath == kActivityClassPath && call.name == "showInterstitial" && call.signature == "()V";
        return n;
    }
    // Lane 1 full up to row 1; a 3 falling from its header lands in the top row.
    void fillToTheTopAndDrop(int scoreBefore) {
        // Lanes are listed from the bottom up. The five blocks fill rows 5 to 1, no two neighbours
        // are equal, and the falling 3 differs from the 1 on top, so nothing merges and the 3
        // stays in row 0.
        placeBoard({{1, 2, 1, 2, 1}, {}, {}}, {3, 1, 1}, 1);
        // Set after placing and before the drop. As the drop merges nothing, this is also the
        // final score the game over sees.
        board->score = scoreBefore;
        board->scoreLabel->setText(std::to_string(scoreBefore));
        dropTurn();
        // A failed ASSERT leaves only this helper, not the calling test, which then carries on
        // with its own checks.
        ASSERT_TRUE(board->gameOver);
    }
    // Looks at direct children only and returns the first match, or null. The board keeps
    // ownership of the node.
    engine::Node* findChild(const std::function<bool(engine::Node&)>& match) const {
        for (const auto& child : board->children())
            if (match(*child)) return child.get();
        return nullptr;
    }
};

TEST_F(GameOverFlow, AMoveIntoTheTopRowEndsTheGameWithoutTheFall) {
    launchApp();
    newGame();
    // Lane 1 has five blocks and a 1 on top, so the 3 from lane 2 can't merge and becomes the
    // sixth. The drop lane is 3, so a fall after the move would show in lane 3 and its header.
    placeBoard({{1, 2, 1, 2, 1}, {3}, {}}, {2, 2, 2}, 3);
    moveTurn(2, 1);
    EXPECT_TRUE(board->gameOver);
    EXPECT_EQ(board->laneNumbers(1), (std::vector<int>{1, 2, 1, 2, 1, 3}));
    EXPECT_EQ(board->dropLane, 3) << "the queue did not move on";
    EXPECT_EQ(board->headerNumber(3), 2) << "the waiting block did not fall";
    EXPECT_TRUE(board->laneNumbers(3).empty());
    EXPECT_TRUE(logged("게임오버!"));
}

TEST_F(GameOverFlow, AMoveIntoTheTopRowOntoAnEqualBlockMergesAndPlayGoesOn) {
    launchApp();
    newGame();
    // Here the top of lane 1 is a 3 as well: 3 onto 3 gives one 4, the lane stays at five blocks,
    // and the 2 beneath stops a further merge. The turn then completes, with the 2 falling in lane
    // 3 and the drop lane wrapping from 3 to 1.
    placeBoard({{1, 2, 1, 2, 3}, {3}, {}}, {2, 2, 2}, 3);
    moveTurn(2, 1);
    EXPECT_FALSE(board->gameOver);
    EXPECT_EQ(board->laneNumbers(1), (std::vector<int>{1, 2, 1, 2, 4}));
    EXPECT_EQ(board->laneNumbers(3), (std::vector<int>{2}));
    EXPECT_EQ(board->dropLane, 1);
}

TEST_F(GameOverFlow, AFallIntoTheTopRowRefillsTheQueueThenShowsTheResult) {
    launchApp();
    newGame();
    // Taken before the drop, so the later check counts only what the ending adds.
    const int gameOverSounds = effectPlays(5);
    fillToTheTopAndDrop(40);
    EXPECT_NE(board->headerNumber(1), 0) << "refilled before the game ended";
    EXPECT_EQ(board->dropLane, 2);
    EXPECT_EQ(effectPlays(5), gameOverSounds + 1);

    const float W = board->contentSize().width;
    const float H = board->contentSize().height;
    // The shade has no member on the board to read, so it is recognised by its look: a black image
    // stretched four times.
    engine::Node* shade = findChild([](engine::Node& n) {
        return std::string(n.kind()) == "image" && n.scaleX() == 4.0f && n.color() == engine::kBlack;
    });
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->opacity(), 178);
    EXPECT_EQ(shade->position(), (engine::Point{W / 2, H / 2}));

    auto* title = dynamic_cast<engine::TextLabel*>(findChild([](engine::Node& n) {
        auto* label = dynamic_cast<engine::TextLabel*>(&n);
        return label && label->text() == "SCORE";
    }));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->opacity(), 255);
    EXPECT_EQ(board->scoreLabel->text(), "40");
    EXPECT_EQ(board->scoreLabel->color(), engine::kWhite);
    EXPECT_FLOAT_EQ(board->scoreLabel->position().x, title->position().x);
    EXPECT_LT(board->scoreLabel->position().y, title->position().y);
    EXPECT_FLOAT_EQ(board->scoreLabel->scale(), 1.1f);

    EXPECT_EQ(board->homeButton->position(), (engine::Point{W / 2 - 80, H / 2 - 70}));
    EXPECT_EQ(board->regameButton->position(), (engine::Point{W / 2 + 80, H / 2 - 70}));
    EXPECT_FLOAT_EQ(board->homeButton->scale(), 1.1f);
    EXPECT_GT(board->homeButton->zOrder(), shade->zOrder());
    for (engine::Node* gone : {static_cast<engine::Node*>(board->speedButton),
                               static_cast<engine::Node*>(board->undoButton)}) {
        EXPECT_EQ(gone->position(), kParkedPos);
        EXPECT_FLOAT_EQ(gone->scale(), 0.0f);
    }
    EXPECT_EQ(board->dropMarker->opacity(), 0);
    // An action still running on the marker could change its opacity again after the check above.
    EXPECT_EQ(board->dropMarker->runningActionCount(), 0u);

    // The flag must be in the store as well as in memory, or it would be lost when the app closes.
    EXPECT_TRUE(engine::preferences().getBool(pref::kAdsDue));
    EXPECT_EQ(SingleTon::getInstance()->adsDue, 1);
}

TEST_F(GameOverFlow, TheFinishedBoardTakesNoMoreTurnsButRestartStillWorks) {
    launchApp();
    newGame();
    fillToTheTopAndDrop(0);
    // The fall moved the drop lane from 1 to 2, so a drop that was wrongly accepted would use up
    // this header.
    const int header2 = board->headerNumber(2);
    tapDropBar();
    tapNode(board->speedButton);
    EXPECT_EQ(board->headerNumber(2), header2);
    EXPECT_FALSE(board->boardBusy);
    EXPECT_EQ(board->speedLabel->text(), "x1");

    tapNode(board->regameButton);
    EXPECT_TRUE(logged("다시시작"));
    ASSERT_TRUE(settle());
    // The restart runs a new scene with its own layer; board still holds the pointer to the
    // finished one, so the new layer is fetched separately.
    auto* fresh = layerAs<AddSubLayer001>();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->gameOver);
    EXPECT_EQ(fresh->score, 0);
}

// Builds the expected label text on its own, with a comma from 1000 up: 1500 gives "1,500". The
// %03d keeps inner zeros, so 1005 would give "1,005" and not "1,5".
std::string bestText(int best) {
    char shown[64];
    if (best >= 1000)
        std::snprintf(shown, sizeof shown, "BEST SCORE : %d,%03d", best / 1000, best % 1000);
    else
        std::snprintf(shown, sizeof shown, "BEST SCORE : %d", best);
    return shown;
}

struct BestCase {
    const char* name;
    int storedBest;
    int finalScore;
    int savedBest;
};

const BestCase kBests[] = {
    {"first game", 0, 40, 40},
    {"equal score", 40, 40, 40},
    {"higher score", 40, 1500, 1500},
    {"lower score", 100, 40, 100},
};

class BestScores : public GameOverFlow, public ::testing::WithParamInterface<BestCase> {};

TEST_P(BestScores, AreSavedWhenTheScoreReachesTheBestAndShownFromTheNextGameOn) {
    const BestCase& c = GetParam();
    launchApp();
    engine::preferences().setInteger(pref::kBestScore, c.storedBest);
    // The second launch makes the app read the best just stored; writing the preference alone
    // would leave the value in memory as it was.
    launchApp();
    newGame();
    fillToTheTopAndDrop(c.finalScore);
    EXPECT_EQ(engine::preferences().getInteger(pref::kBestScore), c.savedBest);
    EXPECT_EQ(SingleTon::getInstance()->bestScore, c.savedBest);

    // For "higher score" the label still reads 40 after a game that ended at 1500, and reads
    // "1,500" only once newGame has replaced the board.
    EXPECT_EQ(board->bestLabel->text(), bestText(c.storedBest)) << "the running game keeps the old best";
    newGame();
    EXPECT_EQ(board->bestLabel->text(), bestText(c.savedBest));
}

INSTANTIATE_TEST_SUITE_P(Bests, BestScores, ::testing::ValuesIn(kBests),
                         [](const auto& info) { return caseName(info.param.name); });

// A best score saved in a form this game never writes (a hand-edited or foreign file).
struct OddBest {
    const char* name;
    const char* saved;  // JSON text of "Data01" in the save
    int readBest;       // what the game takes as the best at start
    int savedBest;      // in the save after a game over at 40
    bool keptAside;     // the save as it was is kept in "<file>.unreadable"
};

// GoogleTest finds this overload by argument type and uses it to print the parameter when a case
// fails.
void PrintTo(const OddBest& c, std::ostream* out) { *out << c.name << " (" << c.saved << ")"; }

// Text or a float that stands for a whole number is read as that number. Other forms count as 0,
// so a score of 40 beats them and the old save is kept aside. The -1 is a valid number, so it is
// simply replaced.
const OddBest kOddBests[] = {
    {"numeric text", "\"5000\"", 5000, 5000, false},
    {"whole float", "5000.0", 5000, 5000, false},
    {"negative", "-1", -1, 40, false},
    {"huge float", "1e30", 0, 40, true},
    {"fraction", "12.5", 0, 40, true},
    {"bool", "true", 0, 40, true},
    {"list", "[]", 0, 40, true},
    {"words", "\"lots\"", 0, 40, true},
};

class OddBestScores : public GameOverFlow, public ::testing::WithParamInterface<OddBest> {
protected:
    static std::string readAll(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_P(OddBestScores, AreReadAsTheNumberOrKeptAsideBeforeAGameOverReplacesThem) {
    const OddBest& c = GetParam();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // launch reads it. The name fields are there to show that saving a new best leaves them alone.
    std::ofstream(prefsFile()) << "{\"Data01\": " << c.saved << ", \"MyName\": \"kim\", \"MyNameCheck\": true}";
    launchApp();
    EXPECT_EQ(SingleTon::getInstance()->bestScore, c.readBest);
    newGame();
    fillToTheTopAndDrop(40);

    // A separate Preferences object on the same file shows what was written to disk, not what the
    // running app holds in memory.
    engine::Preferences after(prefsFile());
    EXPECT_EQ(after.getInteger(pref::kBestScore), c.savedBest);
    EXPECT_EQ(after.getString(pref::kMyName), "kim");
    const std::string aside = prefsFile() + ".unreadable";
    EXPECT_EQ(std::filesystem::exists(aside), c.keptAside);
    if (c.keptAside) {
        // The final false makes the parser return a discarded value on bad JSON instead of
        // throwing.
        auto kept = nlohmann::json::parse(readAll(aside), nullptr, false);
        EXPECT_EQ(kept["Data01"], nlohmann::json::parse(c.saved)) << "the old best is in the kept copy";
        int lines = 0;
        for (const auto& line : engine::logLines()) lines += line.text.find(aside) != std::string::npos;
        EXPECT_EQ(lines, 1) << "one log line names the kept copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Saved, OddBestScores, ::testing::ValuesIn(kOddBests),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(GameOverFlow, AnotherGameOnTheSameSaveKeepsItsHigherBestAndItsName) {
    launchApp();
    newGame();
    {
        // A second copy of the game, started on the same save, ends a better game and
        // registers a name while this one is still playing.
        engine::Preferences other(prefsFile());
        // Written after this game's launch, so the running game doesn't know of the 116. Its own
        // 40 must not overwrite it at the game over.
        other.setInteger(pref::kBestScore, 116);
        other.setString(pref::kMyName, "kim");
        other.setBool(pref::kMyNameCheck, true);
    }
    fillToTheTopAndDrop(40);
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 40) << "this game's own best";

    engine::Preferences after(prefsFile());
    EXPECT_EQ(after.getInteger(pref::kBestScore), 116);
    EXPECT_EQ(after.getString(pref::kMyName), "kim");
    EXPECT_TRUE(after.getBool(pref::kMyNameCheck));
    // Only a new launch brings the higher best and the name into memory.
    launchApp();
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 116);
    EXPECT_EQ(SingleTon::getInstance()->myName, "kim");
}

TEST_F(GameOverFlow, AGameOverAndTheNextGamesStartAreOneSaveEach) {
    launchApp();
    newGame();
    int saves = 0;
    // Set after the game has started, so saves made by the launch or the first set-up are not
    // counted.
    engine::Preferences::setSavedHook([&saves] { ++saves; });
    fillToTheTopAndDrop(40);
    EXPECT_EQ(saves, 1) << "the best and the interstitial flag in one write";
    tapNode(board->regameButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(saves, 2) << "the interstitial's counter and flag in one write";
    // The hook refers to the local counter and must be gone before that counter is.
    engine::Preferences::setSavedHook(nullptr);
    engine::Preferences after(prefsFile());
    EXPECT_EQ(after.getInteger(pref::kBestScore), 40);
    EXPECT_FALSE(after.getBool(pref::kAdsDue));
}

// The device takes no more than a few bytes per file, as a full disk would.
class FullDisk : public GameOverFlow {
protected:
    void fill() {
        // A write beyond the size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, which the game can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops to 8 bytes; the hard limit stays open so that TearDown can
        // raise the soft one again.
        struct rlimit tiny {8, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // The limit and the signal setting apply to the whole process, so they are restored here,
    // where GoogleTest comes even after a failed ASSERT, and before the base class cleans up.
    void TearDown() override {
        struct rlimit none {RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::signal(SIGXFSZ, SIG_DFL);
        GameOverFlow::TearDown();
    }
};

TEST_F(FullDisk, ThePlayerIsToldOnceAndTheGameGoesOnWithItsBest) {
    std::ofstream(prefsFile()) << "{\"Data01\": 20}";
    launchApp();
    newGame();
    // Comes after the save file is written and the game started, so the first write to hit the
    // limit is the one at the game over.
    fill();
    fillToTheTopAndDrop(40);
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].title, "Quarvo");
    EXPECT_EQ(ui().messageBoxes()[0].message, "Your best score could not be saved on this device: File too large");
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 40);

    // The next game over fails again, silently; the old file is intact.
    tapNode(board->regameButton);
    ASSERT_TRUE(settle());
    // The helper works through board, which must point to the restarted game's layer before a
    // second game can be played out.
    board = layerAs<AddSubLayer001>();
    ASSERT_NE(board, nullptr);
    fillToTheTopAndDrop(60);
    EXPECT_EQ(ui().messageBoxes().size(), 1u) << "told once per run";
    EXPECT_EQ(SingleTon::getInstance()->bestScore, 60);
    // The file still holds the 20 from before the limit, although memory has moved on to 60.
    EXPECT_EQ(engine::Preferences(prefsFile()).getInteger(pref::kBestScore), 20);
}

TEST_F(GameOverFlow, TheNextGameRequestsOneInterstitialAndARestartWithoutGameOverNone) {
    launchApp();
    newGame();
    EXPECT_EQ(interstitialRequests(), 0) << "no interstitial before any game ended";
    fillToTheTopAndDrop(0);
    EXPECT_EQ(interstitialRequests(), 0);

    tapNode(board->regameButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(interstitialRequests(), 1);
    EXPECT_FALSE(engine::preferences().getBool(pref::kAdsDue));
    EXPECT_EQ(engine::preferences().getInteger(pref::kAdmobCount), 0);

    board = layerAs<AddSubLayer001>();
    ASSERT_NE(board, nullptr);
    // This game is restarted before it ends, so nothing has set the due flag again and the count
    // stays at 1.
    tapNode(board->regameButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(interstitialRequests(), 1);
}

TEST_F(GameOverFlow, ADueInterstitialSurvivesAnAppRestart) {
    launchApp();
    newGame();
    fillToTheTopAndDrop(0);
    // Launches without starting a game: the flag comes back from the save, but the request waits
    // for the next game's set-up.
    launchApp();
    EXPECT_EQ(SingleTon::getInstance()->adsDue, 1);
    EXPECT_EQ(interstitialRequests(), 0);
    newGame();
    EXPECT_EQ(interstitialRequests(), 1);
    EXPECT_EQ(SingleTon::getInstance()->adsDue, 0);
}

TEST_F(GameOverFlow, AMissingJavaMethodDropsTheInterstitialQuietly) {
    launch(7);  // no receiver registered
    // Marks an interstitial as due directly in memory, so no game has to be played to its end
    // first.
    SingleTon::getInstance()->adsDue = 1;
    newGame();
    EXPECT_EQ(interstitialRequests(), 0);
    // The flag is cleared though no receiver took the call, so the request is not carried over to
    // later games.
    EXPECT_EQ(SingleTon::getInstance()->adsDue, 0);
    EXPECT_FALSE(engine::preferences().getBool(pref::kAdsDue));
}

}  // namespace
