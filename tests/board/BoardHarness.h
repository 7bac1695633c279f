// The game fixture for board tests: the app launched headless, a game scene running,
// where to tap, and a position put on the board. What stands where is read through the
// board's own reader (board->blockAt, laneNumbers, laneTopBlock, headerNumber, ...).
#pragma once

#include <string>
#include <vector>

#include "board/AddSubLayer001.h"
#include "board/HelloWorld.h"
#include "game/DesignSize.h"
#include "game/Scenes.h"
#include "headless/BoardPlacing.h"
#include "support/GameHarness.h"

class BoardHarness : public GameHarness {
protected:
    // Opens the app and starts a new game directly, as the title's play button would.
    void startGame(std::uint32_t seed = 7, engine::Size screen = kDesignSize) {
        launch(seed, screen);
        newGame();
    }
    void newGame() {
        engine::director().runWithScene(createGameScene());
        board = layerAs<AddSubLayer001>();
        ASSERT_NE(board, nullptr);
    }

    // --- where to tap ---
    engine::Point lanePoint(int lane) const { return board->columnZone[lane]->position(); }
    engine::Point dropBarPoint() const { return board->dropBar->position(); }
    engine::Point headerPoint(int lane) const { return board->laneHeader[lane]->position(); }
    void tapLane(int lane) { tap(lanePoint(lane)); }
    void tapDropBar() { tap(dropBarPoint()); }
    void tapNode(const engine::Node* node) { tap(node->position()); }

    // --- what the board shows: read through the board's own reader ---
    // The centre of lane l's cell in row r counted from the top (0 = top row).
    engine::Point cellPoint(int lane, int row) const { return board->cellPos[board->cellOf(lane, row)]; }

    // Sets up a position as an undo restore would (headless/BoardPlacing.h).
    void placeBoard(const std::vector<std::vector<int>>& lanes, const std::vector<int>& headers = {1, 1, 1},
                    int dropLane = 1) {
        headless::placeBoard(*board, lanes, headers, dropLane);
    }

    // A whole turn by the drop bar, played out.
    void dropTurn() {
        tapDropBar();
        ASSERT_TRUE(settle());
    }
    // A whole turn by moving the top block of one lane onto another, played out.
    void moveTurn(int from, int to) {
        tapLane(from);
        tapLane(to);
        ASSERT_TRUE(settle());
    }

    int effectPlays(int k) { return GameHarness::effectPlays(SingleTon::getInstance()->effectFile[k]); }

    AddSubLayer001* board = nullptr;
};
