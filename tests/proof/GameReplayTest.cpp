// Games played headless as a player plays them, then replayed from their seed and
// action log: the replay comes to the same board and score, frame by frame and with
// the clock run straight to the end of each animation; logs that were tampered with
// are refused.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "board/BoardHarness.h"
#include "engine/random.h"
#include "proof/ActionLog.h"
#include "proof/GameReplay.h"
#include "headless/ReplayRun.h"
#include "support/TestNames.h"

namespace {

// What a finished game leaves behind: the seed and log a replay starts from, and the score and
// board text it must reach. These are copies, so they can still be compared after the board itself
// is gone.
struct PlayedGame {
    std::uint32_t seed = 0;
    std::string log;
    long long score = 0;
    std::string board;
};

class ReplayHarness : public BoardHarness {
protected:
    // Plays a whole game with a random player's hands, seeded, as taps on the board.
    PlayedGame playRandomGame(std::uint32_t seed) {
        // The same seed drives the deal and, through its own generator, the hands, so a failing
        // seed can be run again tap for tap. Seed 5 gives the hands 5 * 7919 + 1 = 39596.
        startGame(seed);
        engine::Random hands(seed * 7919u + 1u);
        // The cap only keeps a game that never ends from hanging the test; running into it is
        // reported by the check after the loop.
        for (int tapCount = 0; tapCount < 5000 && !board->gameOver; ++tapCount) {
            // Both numbers are drawn on each round, used or not. With nothing lifted, 6 picks in
            // 20 tap a lane, 11 the drop bar, 2 undo and 1 speed.
            const unsigned pick = hands.next() % 20;
            const int lane = static_cast<int>(hands.next() % 3) + 1;
            // While a column is lifted the next tap goes to a lane whatever the pick, so no drop,
            // undo or speed change is tried with a column in hand.
            if (board->liftedColumn != 0 || pick < 6) {
                tapLane(lane);
            } else if (pick < 17) {
                tapDropBar();
            } else if (pick < 19) {
                tapNode(board->undoButton);
            } else {
                tapNode(board->speedButton);
            }
            // The next choice reads liftedColumn and gameOver, so the board has to come to rest
            // before the loop goes round.
            EXPECT_TRUE(settle());
        }
        EXPECT_TRUE(board->gameOver) << "seed " << seed;
        return {board->gameSeed, board->actionLog.bytes(), board->score, proof::boardText(*board)};
    }
};

TEST_F(ReplayHarness, APlayedGameReplaysToItsScore) {
    startGame(11);
    // A few moves between the drops, then drops until the game is over.
    tapLane(1);
    // The second tap follows at once, without settling in between, so the replay also has to cope
    // with taps made close together.
    tapLane(2);
    ASSERT_TRUE(settle());
    tapNode(board->speedButton);
    moveTurn(3, 1);
    while (!board->gameOver) dropTurn();
    // A refused replay reports a score of 0, so a game that scored nothing could not tell a good
    // replay from a refused one.
    ASSERT_GT(board->score, 0);

    const ReplayResult result = replayGame(board->gameSeed, board->actionLog.bytes());
    EXPECT_TRUE(result.ok) << result.refusal;
    EXPECT_EQ(result.refusal, "");
    EXPECT_EQ(result.score, board->score);
    EXPECT_GT(result.playSeconds, 0.0);
}

TEST_F(ReplayHarness, SeededRandomGamesReplayToTheSameBoardBothWays) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const PlayedGame game = playRandomGame(seed);
        // The same log is run under both clocks, and each result is held against the played game
        // as well as against the other.
        const proof::ReplayRun frames = proof::replayWithClock(game.seed, game.log, proof::ReplayClock::FrameByFrame);
        const proof::ReplayRun fast = proof::replayWithClock(game.seed, game.log, proof::ReplayClock::ToNextEnd);
        // A refused replay has no board or score worth comparing, so the test stops here and names
        // the seed.
        ASSERT_TRUE(frames.result.ok) << "seed " << seed << ": " << frames.result.refusal;
        ASSERT_TRUE(fast.result.ok) << "seed " << seed << ": " << fast.result.refusal;
        EXPECT_EQ(frames.board, game.board) << "seed " << seed;
        EXPECT_EQ(fast.board, game.board) << "seed " << seed;
        EXPECT_EQ(frames.result.score, game.score) << "seed " << seed;
        EXPECT_EQ(fast.result.score, game.score) << "seed " << seed;
        // Whole frames can only add to the time the turns take.
        EXPECT_LE(fast.result.playSeconds, frames.result.playSeconds + 1e-6) << "seed " << seed;
        // Strictly fewer steps shows that the fast clock really jumps ahead; equal counts would
        // mean both runs stepped alike.
        EXPECT_LT(fast.steps, frames.steps) << "seed " << seed;
    }
}

// Rewrites a played log's actions.
std::string withActions(const std::string& log, void (*change)(std::vector<proof::PlayerAction>&)) {
    // The log has to be a good one: a refused log decodes to no actions, and the change would then
    // work on an empty list.
    std::vector<proof::PlayerAction> actions = proof::decodeActions(log).actions;
    change(actions);
    // Writing the actions through a new ActionLog packs them afresh behind a correct format byte.
    // The result is well formed, so a refusal must come from playing the actions and not from
    // reading the bytes.
    proof::ActionLog rewritten;
    for (const auto& action : actions) rewritten.append(action);
    return rewritten.bytes();
}

// One way to spoil a good log. Only a part of the refusal is given, because some messages carry an
// action number that depends on how long the game was.
struct TamperCase {
    std::string name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    std::string (*tamper)(const std::string& log);
    std::string refusalPart;
};

class TamperedLog : public ReplayHarness, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedLog, IsRefused) {
    const PlayedGame game = playRandomGame(5);
    // The untouched log has to replay first; otherwise a refusal below would prove nothing about
    // the tampering.
    ASSERT_TRUE(replayGame(game.seed, game.log).ok);

    const std::string tampered = GetParam().tamper(game.log);
    const ReplayResult result = replayGame(game.seed, tampered);
    EXPECT_FALSE(result.ok);
    // A refusal gives no partial score, even when many actions were played before the bad one.
    EXPECT_EQ(result.score, 0);
    EXPECT_NE(result.refusal.find(GetParam().refusalPart), std::string::npos) << result.refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Logs, TamperedLog,
    ::testing::Values(
        TamperCase{"cut before its last action",
                   [](const std::string& log) { return withActions(log, [](auto& a) { a.pop_back(); }); },
                   "the game is not over after the last action"},
        TamperCase{"cut to the format byte", [](const std::string& log) { return log.substr(0, 1); },
                   "the game is not over after the last action"},
        TamperCase{"another format",
                   [](const std::string& log) {
                       // Only the first byte changes; the actions behind it stay good, so the
                       // format alone causes the refusal.
                       std::string other = log;
                       other[0] = static_cast<char>(proof::kActionLogFormat + 1);
                       return other;
                   },
                   "action log of another format"},
        TamperCase{"undo before any turn",
                   [](const std::string& log) {
                       // Put in front, the undo becomes action 1, as refusals count from 1, and
                       // there is no turn yet to take back.
                       return withActions(log, [](auto& a) { a.insert(a.begin(), proof::undoAction()); });
                   },
                   "action 1 (undo) is one the board does not take at that moment"},
        TamperCase{"a place with nothing lifted",
                   [](const std::string& log) {
                       return withActions(log, [](auto& a) { a.insert(a.begin(), proof::placeAction(2)); });
                   },
                   "action 1 (place 2) is one the board does not take at that moment"},
        TamperCase{"one more action after game over",
                   [](const std::string& log) { return withActions(log, [](auto& a) { a.push_back(proof::dropAction()); }); },
                   "comes after the game is over"},
        TamperCase{"an action the board would ignore at the end",
                   [](const std::string& log) {
                       // Inserted before the last action, the place comes while the game still
                       // runs. Appended at the end it would be refused for coming after game over,
                       // which is the case above.
                       return withActions(log, [](auto& a) { a.insert(a.end() - 1, proof::placeAction(1)); });
                   },
                   "is one the board does not take at that moment"}),
    [](const auto& info) { return caseName(info.param.name); });

TEST_F(ReplayHarness, SeveralThreadsReplayAtOnceAsOneDoesAlone) {
    std::vector<PlayedGame> games;
    for (std::uint32_t seed = 30; seed < 36; ++seed) games.push_back(playRandomGame(seed));
    shutDown();  // the replays below own every engine of the process
    std::vector<ReplayResult> alone;
    // Results from one thread are the measure for the threaded runs, including the play time,
    // which the played games do not record.
    for (const auto& game : games) alone.push_back(replayGame(game.seed, game.log));

    // Each thread replays every game a few times, in its own order.
    constexpr int kThreads = 4;
    // All the slots exist before a thread starts and each thread appends only to its own, so no
    // lock is needed; the games are only read.
    std::vector<std::vector<ReplayResult>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it; the rest is captured
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t g = 0; g < games.size(); ++g) {
                    // Each thread starts at another game, so different games run side by side:
                    // thread 2 takes 2, 3, 4, 5, 0, 1.
                    const std::size_t which = (g + static_cast<std::size_t>(t)) % games.size();
                    results[t].push_back(replayGame(games[which].seed, games[which].log));
                }
        });
    }
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(results[t].size(), 3 * games.size());
        for (std::size_t i = 0; i < results[t].size(); ++i) {
            // Finds the game behind a result by the same shift as in the thread. For thread 2,
            // result 13 is place 1 of its third round, which is game 3.
            const std::size_t which = (i % games.size() + static_cast<std::size_t>(t)) % games.size();
            const ReplayResult& got = results[t][i];
            EXPECT_TRUE(got.ok) << "thread " << t << ": " << got.refusal;
            EXPECT_EQ(got.score, alone[which].score) << "thread " << t << ", game " << which;
            EXPECT_EQ(got.score, games[which].score);
            // The time must match too, so a clock shared between threads would show up even if the
            // scores came out right.
            EXPECT_DOUBLE_EQ(got.playSeconds, alone[which].playSeconds);
        }
    }
}

TEST_F(ReplayHarness, AnotherSeedDoesNotReplayToTheSameGame) {
    const PlayedGame game = playRandomGame(3);
    const ReplayResult same = replayGame(game.seed, game.log);
    const ReplayResult other = replayGame(game.seed + 1, game.log);
    ASSERT_TRUE(same.ok);
    // The other seed may be refused or may finish with another score; either will do. Only a full
    // replay to the same score fails.
    EXPECT_FALSE(other.ok && other.score == same.score) << "the deal follows the seed";
}

}  // namespace
