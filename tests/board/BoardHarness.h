// The game fixture for board tests: the app launched headless, a game scene running,
// and the player's view of the board (what stands where, what the labels say).
#pragma once

#include <string>
#include <vector>

#include "app/AddSubLayer001.h"
#include "app/Scenes.h"
#include "support/GameHarness.h"

class BoardHarness : public GameHarness {
protected:
    // Opens the app and starts a new game directly, as the title's play button would.
    void startGame(std::uint32_t seed = 7, engine::Size screen = {640.0f, 1136.0f}) {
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

    // --- what the board shows ---
    // Cell of lane l, row r counted from the top (0 = top row).
    int cellOf(int lane, int row) const { return row * 3 + lane; }
    engine::Point cellPoint(int lane, int row) const { return board->cellPos[cellOf(lane, row)]; }
    int blockAt(engine::Point p) const {
        for (int i = 1; i <= 21; ++i)
            if (board->blockSprite[i]->position() == p) return i;
        return 0;
    }
    // The numbers standing in a lane, bottom first.
    std::vector<int> laneNumbers(int lane) const {
        std::vector<int> numbers;
        for (int row = 5; row >= 0; --row) {
            const int entry = blockAt(cellPoint(lane, row));
            if (entry == 0) break;
            numbers.push_back(board->blockNumber[entry]);
        }
        return numbers;
    }
    // The pool entry of a lane's top block, 0 when the lane is empty.
    int laneTop(int lane) const {
        int top = 0;
        for (int row = 5; row >= 0 && blockAt(cellPoint(lane, row)) != 0; --row) top = blockAt(cellPoint(lane, row));
        return top;
    }
    int headerNumber(int lane) const {
        const int entry = blockAt(headerPoint(lane));
        return entry == 0 ? 0 : board->blockNumber[entry];
    }
    int boardBlockCount() const {
        int n = 0;
        for (int cell = 1; cell <= 18; ++cell) n += blockAt(board->cellPos[cell]) != 0;
        return n;
    }

    // Sets up a position as an undo restore would: lanes bottom first, the three headers'
    // numbers (0 leaves a header empty), every other pool block parked.
    void placeBoard(const std::vector<std::vector<int>>& lanes, std::vector<int> headers = {1, 1, 1},
                    int dropLane = 1) {
        int entry = 1;
        auto put = [&](engine::Point p, int number) {
            board->blockSprite[entry]->setPosition(p);
            board->blockLabel[entry]->setPosition(p);
            board->blockNumber[entry] = number;
            board->blockLabel[entry]->setText(std::to_string(number));
            ++entry;
        };
        for (int lane = 1; lane <= 3; ++lane)
            for (std::size_t k = 0; k < lanes[lane - 1].size(); ++k)
                put(cellPoint(lane, 5 - static_cast<int>(k)), lanes[lane - 1][k]);
        for (int lane = 1; lane <= 3; ++lane)
            if (headers[lane - 1] != 0) put(headerPoint(lane), headers[lane - 1]);
        while (entry <= 21) put(kParkedPos, 1);
        board->dropLane = dropLane;
        board->dropMarker->setPosition(headerPoint(dropLane));
        board->ColorMake();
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

    int effectPlays(int k) {
        const std::string file = SingleTon::getInstance()->effectFile[k];
        int n = 0;
        for (const auto& call : audioCalls().calls()) n += call.op == "playEffect" && call.file == file;
        return n;
    }

    AddSubLayer001* board = nullptr;
};
