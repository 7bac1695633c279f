// Random-play soak: many whole games played headless by a seeded random player who taps
// lanes, the drop bar, undo and speed, mostly waiting for the board to open again and
// sometimes tapping while a turn still plays out. After every frame the score is checked
// against the merges seen; after every turn, the board (see BoardChecks.h).
//
// QUARVO_SOAK_GAMES=N plays N games (for a long run), QUARVO_SOAK_SEED=S starts at seed S
// (a failure says how to replay it: games run in sessions of a few in one run of the app).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/AddSubLayer001.h"
#include "game/Scenes.h"
#include "soak/BoardChecks.h"
#include "soak/MergeLedger.h"
#include "state/SingleTon.h"
#include "support/GameHarness.h"
#include "title/FirstScene.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARVO_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVO_SOAK_ASAN 1
#endif
#endif

namespace {

#ifdef QUARVO_SOAK_ASAN
constexpr int kDefaultGames = 150;
#else
constexpr int kDefaultGames = 600;
#endif

constexpr float kFrame = 1.0f / 60.0f;
// However long a turn's chain of merges, the board opens again well within this.
constexpr int kMaxBusyFrames = 5 * 60;
// A random player fills the board long before this many taps.
constexpr int kMaxTapsPerGame = 5000;
constexpr int kMaxFailingGames = 3;
// Games played in one run of the app before it is started anew.
constexpr int kGamesPerSession = 5;
// The title's stage buttons count from 1: Play, Ranking, More games.
constexpr int kPlayButton = 1;

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const int value = std::atoi(text);
    return value > 0 ? value : fallback;
}

enum class Target { Lane1, Lane2, Lane3, DropBar, Undo, Speed };

struct SoakStats {
    long turns = 0;
    long merges = 0;
    long undos = 0;
    long busyTaps = 0;
    long abandoned = 0;
    int topScore = 0;
};

}  // namespace

class RandomPlaySoak : public GameHarness {
protected:
    void SetUp() override {
        // Every game saves its best score and the interstitial mark; in memory those
        // writes cost nothing, on a disk their syncs would take most of the soak's time.
        if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
        GameHarness::SetUp();
    }

    // Plays one whole game; empty when nothing went wrong, else the first fault seen.
    // A fresh game starts the app anew; the others follow in the same run of the app,
    // the way a player goes on: restart, or home and Play.
    std::string playGame(std::uint32_t seed, bool fresh) {
        if (fresh) {
            // Every fourth session on a 3:4 screen, where the board sits lower.
            launch(seed, seed % 4 == 3 ? engine::Size{640.0f, 854.0f} : engine::Size{640.0f, 1136.0f});
            engine::director().runWithScene(createGameScene());
        } else if (!alreadyLeft_) {
            if (std::string fault = leaveForNextGame(); !fault.empty()) return fault;
        }
        alreadyLeft_ = false;
        board_ = layerAs<AddSubLayer001>();
        if (board_ == nullptr) return "no game board after the way into a new game";
        hands_.seed(seed);
        plan_.clear();
        ledger_ = soak::MergeLedger{};
        ledger_.resync(*board_, 0);
        turns_.assign(1, soak::TurnRecord::of(*board_));
        busyFrames_ = 0;
        endChecked_ = false;
        if (board_->score != 0 || board_->undoLeft != 3) return "a new game does not start from score 0 with 3 undos";
        if (std::string fault = soak::checkSettledBoard(*board_); !fault.empty()) return "opening board: " + fault;

        for (int taps = 0; taps < kMaxTapsPerGame; ++taps) {
            if (board_->gameOver) return finishGame();
            // Now and then the player gives up on a game, even while a turn plays out.
            if (roll(400) == 0) {
                alreadyLeft_ = true;
                ++stats_.abandoned;
                stats_.merges += ledger_.totalMerges();
                return leaveForNextGame();
            }
            if (std::string fault = playerTaps(); !fault.empty()) return fault;
            if (std::string fault = letTimePass(); !fault.empty()) return fault;
        }
        return "the game did not end within " + std::to_string(kMaxTapsPerGame) + " taps";
    }

    // Restart, or home and then Play on the title; the new game is running afterwards.
    std::string leaveForNextGame() {
        if (roll(10) < 6) {
            tap(board_->regameButton->position());
        } else {
            tap(board_->homeButton->position());
            if (!settle()) return "the way home never came to rest";
            auto* title = layerAs<FirstScene>();
            if (title == nullptr) return "home did not lead to the title";
            tap(title->stageButton[kPlayButton]->position());
        }
        board_ = nullptr;
        if (!settle()) return "the way into a new game never came to rest";
        return {};
    }

    std::string turnText() const { return "turn " + std::to_string(turns_.size()); }
    const SoakStats& stats() const { return stats_; }

private:
    int roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(hands_); }

    Target pickTarget() {
        if (plan_.empty() && board_->liftedColumn == 0 && roll(100) < 75) plan_ = lookForMerge();
        if (!plan_.empty()) {
            const Target next = plan_.front();
            plan_.erase(plan_.begin());
            return next;
        }
        const int r = roll(100);
        if (r < 64) return static_cast<Target>(r % 3);
        if (r < 88) return Target::DropBar;
        return r < 94 ? Target::Undo : Target::Speed;
    }

    // What a player who looks at the board would do for a merge: drop the waiting block
    // onto an equal top, or move one lane's top onto an equal top elsewhere. Playing like
    // this some of the time makes longer games, higher numbers and longer chains.
    std::vector<Target> lookForMerge() const {
        soak::Occupancy at;
        if (!soak::readOccupancy(*board_, at).empty()) return {};
        int top[soak::kLanes + 1] = {};
        for (int lane = 1; lane <= soak::kLanes; ++lane)
            if (const int entry = board_->laneTopBlock(lane); entry != 0) top[lane] = board_->blockNumber[entry];
        const int waiting = at.header[board_->dropLane];
        if (waiting != 0 && top[board_->dropLane] == board_->blockNumber[waiting]) return {Target::DropBar};
        for (int from = 1; from <= soak::kLanes; ++from)
            for (int to = 1; to <= soak::kLanes; ++to)
                if (from != to && top[from] != 0 && top[from] == top[to])
                    return {static_cast<Target>(from - 1), static_cast<Target>(to - 1)};
        return {};
    }

    engine::Point pointOf(Target t) const {
        switch (t) {
            case Target::Lane1: return board_->columnZone[1]->position();
            case Target::Lane2: return board_->columnZone[2]->position();
            case Target::Lane3: return board_->columnZone[3]->position();
            case Target::DropBar: return board_->dropBar->position();
            case Target::Undo: return board_->undoButton->position();
            case Target::Speed: return board_->speedButton->position();
        }
        return {};
    }

    // One touch: mostly a quick tap; now and then the finger stays down for a few frames,
    // slides off to another target, is cancelled (lanes and the bar only: a cancelled
    // press of a button is kept on purpose and would fire at the next touch's end), or
    // a second finger comes down and lifts while the first is down.
    std::string playerTaps() {
        const Target target = pickTarget();
        const int style = roll(100);
        const bool slides = style < 5;
        const bool cancels = style >= 5 && style < 8 && (target == Target::DropBar || static_cast<int>(target) < 3);
        const bool secondFinger = style >= 8 && style < 11;
        const int holdFrames = roll(10) < 3 ? 1 + roll(8) : 0;
        const Target endsOn = slides ? static_cast<Target>((static_cast<int>(target) + 1 + roll(5)) % 6) : target;
        const Target otherFinger = static_cast<Target>(roll(6));
        const bool open = !board_->boardBusy && !board_->gameOver;
        const int undoBefore = board_->undoLeft;
        const float speedBefore = board_->speedFactor;
        if (board_->boardBusy) ++stats_.busyTaps;
        const soak::TurnRecord before = soak::TurnRecord::of(*board_);

        down(pointOf(target).x, pointOf(target).y);
        if (secondFinger) down(pointOf(otherFinger).x, pointOf(otherFinger).y, 1);
        if (std::string fault = stepFrames(holdFrames); !fault.empty()) return fault;
        if (secondFinger) up(pointOf(otherFinger).x, pointOf(otherFinger).y, 1);
        const bool busyBeforeEnd = board_->boardBusy;
        if (cancels) {
            cancel(pointOf(target).x, pointOf(target).y);
        } else {
            up(pointOf(endsOn).x, pointOf(endsOn).y);
        }

        const bool tapped = !slides && !cancels;
        if (tapped && target == Target::Undo && open && undoBefore > 0) return checkUndo(undoBefore, before);
        if (board_->undoLeft != undoBefore) return "undo acted on a touch that was no undo tap on an open board";

        const bool speedTapped = tapped && target == Target::Speed && open;
        const float speedExpected = speedTapped ? (speedBefore == 1.0f ? 1.5f : 1.0f) : speedBefore;
        if (board_->speedFactor != speedExpected)
            return "speed " + std::to_string(board_->speedFactor) + " after a touch from speed " + std::to_string(speedBefore);

        if (std::string fault = ledger_.observe(*board_); !fault.empty()) return fault;
        // A touch that starts no turn leaves an open board as sound as it was (a lift included).
        if (!busyBeforeEnd && !board_->boardBusy && !board_->gameOver)
            if (std::string fault = soak::checkSettledBoard(*board_); !fault.empty()) return "after a touch: " + fault;
        return afterChange(busyBeforeEnd);
    }

    // An undo on an open board goes back one turn, or does nothing when no turn was played.
    std::string checkUndo(int undoBefore, const soak::TurnRecord& before) {
        if (turns_.size() < 2) {
            if (board_->undoLeft != undoBefore) return "undo with no earlier turn used up an undo";
            if (std::string fault = before.differenceFrom(*board_); !fault.empty())
                return "undo with no earlier turn changed the board: " + fault;
            return ledger_.observe(*board_);
        }
        if (board_->undoLeft != undoBefore - 1) return "undo after a played turn did not go back";
        turns_.pop_back();
        ++stats_.undos;
        if (std::string fault = turns_.back().differenceFrom(*board_); !fault.empty())
            return "undo restored a different board: " + fault;
        ledger_.resync(*board_, turns_.back().score);
        if (std::string fault = soak::checkSettledBoard(*board_); !fault.empty()) return "after undo: " + fault;
        return {};
    }

    // Mostly the player waits for the board to open; sometimes taps again while it is busy.
    std::string letTimePass() {
        if (board_->boardBusy && !board_->gameOver) {
            if (roll(100) < 85) {
                while (board_->boardBusy && !board_->gameOver)
                    if (std::string fault = stepFrame(); !fault.empty()) return fault;
                return {};
            }
            return stepFrames(roll(21));
        }
        // An open board: a few frames let a lift or a new block's pop-in play.
        return roll(2) == 0 ? stepFrames(roll(16)) : std::string{};
    }

    std::string stepFrames(int frames) {
        for (int f = 0; f < frames && !board_->gameOver; ++f)
            if (std::string fault = stepFrame(); !fault.empty()) return fault;
        return {};
    }

    std::string stepFrame() {
        const bool wasBusy = board_->boardBusy;
        engine::director().step(kFrame);
        if (std::string fault = ledger_.observe(*board_); !fault.empty()) return fault;
        return afterChange(wasBusy);
    }

    // Turn bookkeeping after a frame or a tap: the board must open again in time, and
    // every turn that ends (or ends the game) leaves a sound board.
    std::string afterChange(bool wasBusy) {
        if (board_->boardBusy && !board_->gameOver) {
            if (++busyFrames_ > kMaxBusyFrames) return "the board stayed closed for 5 s: soft lock";
            return {};
        }
        busyFrames_ = 0;
        const bool turnEnded = wasBusy && !board_->boardBusy;
        const bool gameJustEnded = board_->gameOver && !endChecked_;
        if (!turnEnded && !gameJustEnded) return {};
        if (std::string fault = soak::checkSettledBoard(*board_); !fault.empty()) return fault;
        if (gameJustEnded) {
            endChecked_ = true;
            return {};
        }
        ++stats_.turns;
        turns_.push_back(soak::TurnRecord::of(*board_));
        return {};
    }

    // The result screen comes to rest, keeps the final board and the best score holds it.
    std::string finishGame() {
        const soak::TurnRecord final = soak::TurnRecord::of(*board_);
        if (!settle()) return "the game-over screen never came to rest";
        tap(pointOf(Target::DropBar));
        tap(pointOf(Target::Lane1));
        tap(pointOf(Target::Lane1));
        tap(pointOf(Target::Lane2));
        wait(0.5f);
        if (std::string fault = final.differenceFrom(*board_); !fault.empty())
            return "the board changed after the game ended: " + fault;
        if (SingleTon::getInstance()->bestScore < board_->score) return "the best score is below the final score";
        stats_.merges += ledger_.totalMerges();
        if (board_->score > stats_.topScore) stats_.topScore = board_->score;
        return {};
    }

    AddSubLayer001* board_ = nullptr;
    std::mt19937 hands_;
    std::vector<Target> plan_;  // the rest of a move the player has in mind
    soak::MergeLedger ledger_;
    std::vector<soak::TurnRecord> turns_;  // the end of every turn still undoable, opening first
    int busyFrames_ = 0;
    bool endChecked_ = false;
    bool alreadyLeft_ = false;  // the last game was left mid-play: the next one is running
    SoakStats stats_;
};

TEST_F(RandomPlaySoak, WholeGamesKeepTheBoardSound) {
    const int games = envNumber("QUARVO_SOAK_GAMES", kDefaultGames);
    const auto firstSeed = static_cast<std::uint32_t>(envNumber("QUARVO_SOAK_SEED", 1));
    int failing = 0;
    for (int g = 0; g < games && failing < kMaxFailingGames; ++g) {
        const int sessionStart = g - g % kGamesPerSession;
        const std::uint32_t seed = firstSeed + static_cast<std::uint32_t>(g);
        if (std::string fault = playGame(seed, g == sessionStart); !fault.empty()) {
            ++failing;
            ADD_FAILURE() << "game with seed " << seed << ", " << turnText() << ": " << fault
                          << "\n  replay: QUARVO_SOAK_SEED=" << firstSeed + static_cast<std::uint32_t>(sessionStart)
                          << " QUARVO_SOAK_GAMES=" << g - sessionStart + 1;
            // What follows a fault is no game a player could reach: start the app anew.
            g += kGamesPerSession - 1 - g % kGamesPerSession;
        }
    }
    std::printf("soak: %d games, %ld turns, %ld merges, %ld undos, %ld taps on a busy board, %ld left mid-play, "
                "top score %d\n",
                games, stats().turns, stats().merges, stats().undos, stats().busyTaps, stats().abandoned,
                stats().topScore);
    // A soak whose player never got a merge or a turn done would prove nothing.
    EXPECT_GT(stats().merges, 0);
    EXPECT_GT(stats().turns, games);
}
