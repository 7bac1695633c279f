// Whole games played on the headless board by the careful player (headless/CarefulPlayer.h:
// it reads the lanes and weighs the turns ahead), as a real player's logs are: for the
// benchmarks that replay or upload them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "GameBenchSupport.h"
#include "headless/CarefulPlayer.h"

namespace bench {

struct PlayedGame {
    std::uint32_t seed = 0;
    std::string log;  // empty when the game did not end
    int turns = 0;
    std::size_t actions = 0;
    long long score = 0;
};

inline void pressKey(engine::KeyCode k) { engine::eventDispatcher().keyReleased(k); }

inline engine::KeyCode laneKey(int lane) {
    return lane == 1 ? engine::KeyCode::Digit1 : lane == 2 ? engine::KeyCode::Digit2 : engine::KeyCode::Digit3;
}

// Runs the clock straight to the end of what moves, until the board takes input again.
inline void playOut(AddSubLayer001& board) {
    for (int step = 0; step < 100000 && board.boardBusy && !board.gameOver; ++step)
        engine::director().step(std::max(0.0f, engine::director().actions().timeToNextEnd()));
}

// Plays one game in `style`; after `turnLimit` turns the player only drops, to end it.
inline PlayedGame playCarefulGame(std::uint32_t seed, int turnLimit, const headless::CarefulStyle& style = {}) {
    launchGame(seed);
    AddSubLayer001* board = startGameScene();
    PlayedGame game;
    if (!board) return game;
    while (!board->gameOver && game.turns < turnLimit + 100) {
        const headless::CarefulMove move =
            game.turns < turnLimit ? headless::pickCarefulMove(*board, style) : headless::CarefulMove{};
        if (move.from != 0) {
            pressKey(laneKey(move.from));
            pressKey(laneKey(move.to));
        } else {
            pressKey(engine::KeyCode::Space);
        }
        playOut(*board);
        ++game.turns;
    }
    game.seed = board->gameSeed;
    game.log = board->actionLog.bytes();
    game.actions = board->actionLog.size();
    game.score = board->score;
    const bool over = board->gameOver;
    // The main thread replays on an engine of its own.
    shutDownGame();
    if (!over) game.log.clear();
    return game;
}

}  // namespace bench
