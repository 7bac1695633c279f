// The replay verifier of proof/GameReplay.h: a headless run of the game, one engine per
// thread, started on the thread's first replay and kept, a fresh game board per log, the
// log's actions tapped in as keys.
#include "proof/GameReplay.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "board/AddSubLayer001.h"
#include "engine/engine.h"
#include "game/DesignSize.h"
#include "headless/ReplayRun.h"
#include "proof/ActionLog.h"
#include "state/SingleTon.h"

namespace proof {
namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kFastSpeed = 1.5f;
// No turn of this game takes a minute (a full board's longest merge chain takes a few
// seconds); a board still busy after that is a replay that would never end.
constexpr float kTurnLimitSeconds = 60.0f;
// More actions than any real game holds: a proof is at most 64 KiB, two actions a byte.
constexpr std::size_t kActionLimit = 2 * 64 * 1024;
// The ticket the replayed board is dealt with: anything not empty, never sent anywhere.
constexpr const char* kReplayTicket = "replay";

engine::KeyCode keyOf(const PlayerAction& action) {
    switch (action.kind) {
        case ActionKind::Lift:
        case ActionKind::Place:
            return action.lane == 1 ? engine::KeyCode::Digit1
                   : action.lane == 2 ? engine::KeyCode::Digit2
                                      : engine::KeyCode::Digit3;
        case ActionKind::Drop: return engine::KeyCode::Space;
        case ActionKind::Undo: return engine::KeyCode::U;
        case ActionKind::Speed: return engine::KeyCode::S;
    }
    return engine::KeyCode::Other;
}

// Where replays read the game's images and font: set once at a server's start, read by
// every replay thread when it makes its engine.
std::mutex resourceDirLock;
std::string resourceDirSetting = QUARVO_DEFAULT_RESOURCE_DIR;

std::string replayResourceDir() {
    std::lock_guard<std::mutex> hold(resourceDirLock);
    return resourceDirSetting;
}

// The engine of this thread for replays: no window, no sound device, no file.
void startReplayEngine(const std::string& resourceDir) {
    engine::RuntimeConfig config;
    config.resourceDir = resourceDir;
    config.preferencesInMemory = true;
    config.screen = kDesignSize;
    engine::startRuntime(std::move(config));
    engine::director().setDesignResolution(kDesignSize);
    engine::director().setFrameInterval(kFrameSeconds);
}

// One replay on this thread's engine.
class Replayer {
public:
    Replayer(std::uint32_t seed, ReplayClock clock) : clock_(clock) {
        // A fresh shared state with only what the board reads: no saved settings, no
        // music, effects off (nothing to hear, and nothing recorded per replay).
        SingleTon::discard();
        SingleTon* shared = SingleTon::getInstance();
        shared->gameSpeed = 1.0f;
        shared->effectsMuted = true;
        shared->musicMuted = true;
        shared->ticketInHand = true;
        shared->nextTicket = {seed, kReplayTicket};

        auto scene = engine::Scene::make();
        if (auto layer = engine::create<AddSubLayer001>()) {
            board_ = layer.get();
            scene->add(std::move(layer));
        }
        engine::director().runWithScene(std::move(scene));
    }

    ReplayRun run(std::string_view bytes) {
        ReplayRun out;
        if (!board_) return refuse(out, "the board could not be set up");
        DecodedActions decoded = decodeActions(bytes);
        if (!decoded.refusal.empty()) return refuse(out, decoded.refusal);
        if (decoded.actions.size() > kActionLimit) return refuse(out, "more actions than any game holds");

        for (std::size_t i = 0; i < decoded.actions.size(); ++i) {
            const PlayerAction& action = decoded.actions[i];
            const std::string which = "action " + std::to_string(i + 1) + " (" + describe(action) + ")";
            if (!waitForOpenBoard()) return refuse(out, which + " waits for a turn that never ends");
            if (board_->gameOver) return refuse(out, which + " comes after the game is over");
            const std::size_t before = board_->actionLog.size();
            engine::eventDispatcher().keyReleased(keyOf(action));
            if (board_->actionLog.size() != before + 1 || board_->actionLog.at(before) != action)
                return refuse(out, which + " is one the board does not take at that moment");
        }
        if (!waitForOpenBoard()) return refuse(out, "the last turn never ends");
        if (!board_->gameOver) return refuse(out, "the game is not over after the last action");

        out.result.ok = true;
        out.result.score = board_->score;
        out.result.playSeconds = playSeconds_;
        out.board = boardText(*board_);
        out.steps = steps_;
        return out;
    }

private:
    ReplayRun& refuse(ReplayRun& out, std::string why) {
        out.result = {};
        out.result.refusal = std::move(why);
        out.board = board_ ? boardText(*board_) : std::string();
        out.steps = steps_;
        return out;
    }

    // Steps the clock until the board takes input again or the game is over.
    bool waitForOpenBoard() {
        engine::Director& director = engine::director();
        double waited = 0.0;
        while (board_->boardBusy && !board_->gameOver) {
            if (waited > kTurnLimitSeconds) return false;
            float dt = kFrameSeconds;
            if (clock_ == ReplayClock::ToNextEnd) {
                const float next = director.actions().timeToNextEnd();
                // Nothing timed runs, yet the board is busy: it can never open again.
                if (next < 0.0f) return false;
                dt = next;
            }
            // Block movements run faster by the speed factor, so at the faster speed this
            // stretch of the turn takes dt * factor / fast.
            playSeconds_ += static_cast<double>(dt) * board_->speedFactor / kFastSpeed;
            director.step(dt);
            waited += dt;
            ++steps_;
            // Time stands still only while zero-length pieces run; a long run of them is
            // no turn of this game.
            if (dt == 0.0f && ++stillSteps_ > kStillStepLimit) return false;
            if (dt > 0.0f) stillSteps_ = 0;
        }
        return true;
    }

    static constexpr int kStillStepLimit = 10000;
    ReplayClock clock_;
    AddSubLayer001* board_ = nullptr;
    double playSeconds_ = 0.0;
    long long steps_ = 0;
    int stillSteps_ = 0;
};

// This thread's replay engine: started on the first replay, kept for the next. A thread
// that runs an engine of its own (a test's game) replays on a helper thread, so its
// game is never disturbed.
thread_local std::uint64_t replayEngineId = 0;

bool replayEngineRuns() { return replayEngineId != 0 && engine::runtimeId() == replayEngineId; }

ReplayRun replayHere(std::uint32_t seed, std::string_view actions, ReplayClock clock) {
    const std::string resourceDir = replayResourceDir();
    if (!replayEngineRuns() || engine::resourceDir() != resourceDir) {
        startReplayEngine(resourceDir);
        replayEngineId = engine::runtimeId();
    }
    engine::setThreadLogSilenced(true);
    ReplayRun run = Replayer(seed, clock).run(actions);
    // The board goes now, not with the next replay: nothing of this game stays.
    engine::director().releaseScenes();
    SingleTon::discard();
    engine::setThreadLogSilenced(false);
    return run;
}
}  // namespace

std::string boardText(const HelloWorld& board) {
    std::string text;
    for (int lane = 1; lane <= board.laneCount; ++lane) {
        if (lane > 1) text += '|';
        bool first = true;
        for (int n : board.laneNumbers(lane)) {
            if (!first) text += ' ';
            text += std::to_string(n);
            first = false;
        }
    }
    text += "|h";
    for (int lane = 1; lane <= board.laneCount; ++lane) text += ' ' + std::to_string(board.headerNumber(lane));
    text += " s" + std::to_string(board.score);
    return text;
}

ReplayRun replayWithClock(std::uint32_t seed, std::string_view actions, ReplayClock clock) {
    if (engine::runtimeStarted() && !replayEngineRuns()) {
        ReplayRun run;
        std::thread helper([&] {
            run = replayHere(seed, actions, clock);
            engine::stopRuntime();
        });
        helper.join();
        return run;
    }
    return replayHere(seed, actions, clock);
}

}  // namespace proof

const std::vector<std::string>& replayResourceFiles() {
    // The board's images and the font of its labels: their sizes place what the turns
    // move. The sounds are never played in a replay.
    static const std::vector<std::string> files = {
        "SQ100.png", "SQLight001.png", "effect002.png", "Arrow03.png", "ReGame005.png",
        "Play.png",  "Undo003.png",    "Star100.png",   "fonts/arial.ttf",
    };
    return files;
}

std::string replayResourceTrouble(const std::string& dir) {
    const std::string folder = dir.empty() ? std::string(QUARVO_DEFAULT_RESOURCE_DIR) : dir;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return "there is no folder " + folder;
    for (const std::string& file : replayResourceFiles()) {
        const std::filesystem::path path = std::filesystem::path(folder) / file;
        if (!std::filesystem::is_regular_file(path, error)) return folder + " has no " + file;
        if (!std::ifstream(path, std::ios::binary).good()) return "cannot read " + path.string();
    }
    return "";
}

void setReplayResourceDir(const std::string& dir) {
    std::lock_guard<std::mutex> hold(proof::resourceDirLock);
    proof::resourceDirSetting = dir.empty() ? std::string(QUARVO_DEFAULT_RESOURCE_DIR) : dir;
}

ReplayResult replayGame(std::uint32_t seed, std::string_view actions) {
    return proof::replayWithClock(seed, actions, proof::ReplayClock::ToNextEnd).result;
}
