// HelloWorld: the game-board layer. It holds every node, number and flag of one game:
// three lanes of six cells, the block pool, the next-block queue on the lane headers,
// the score, the option bar and the undo history.
//
// The board has no grid array. A block stands in cell k exactly when its node's
// position equals cellPos[k], and waits on lane header l when it equals the position of
// laneHeader[l]; a block out of play is parked at (-1000, -1000). Every movement ends
// exactly on such a point, so the nodes themselves are the board.
//
// Arrays of cells, lanes and blocks are indexed from 1; entry 0 is not used. All fields
// are public: the touch routing, the tests and the headless dump read them by name. What
// stands where is read through the reading side below (BoardReading.cpp), never worked
// out again from the node positions elsewhere.
//
// A new layer starts with every field at zero, false or null, but `dropLane` at 1; the
// set-up then gives the board its values (the cells, the pool, the speed, three undos).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/BoardShape.h"
#include "board/UndoHistory.h"
#include "engine/engine.h"
#include "proof/ActionLog.h"


class HelloWorld : public engine::ColorLayer {
public:
    bool gameOver = false;                     // the game has ended, for the life of the layer
    engine::Point touchBeganPos{};             // owning touch at its begin
    engine::Point touchMovedPos{};             // ... at its last move
    engine::Point touchEndedPos{};             // ... at its end
    engine::ImageNode* cellTemplate = nullptr; // invisible, its drawn size is the cell pitch
    engine::Point cellPos[200]{};              // cell centres, whole units, 1..18
    engine::ImageNode* cellTile[200]{};        // background tile per cell
    engine::ImageNode* cellFlash[200]{};       // invisible overlay per cell; entry 1 gives the cell height
    float boardOffsetX = 0.0f;
    float boardOffsetY = 0.0f;
    int cellEnd = 0;                           // 19: one past the last cell
    int laneCount = 0;                         // 3
    float rowCount = 0.0f;                     // 6, top row included
    float blockScaleX = 0.0f;                  // 1.2
    float blockScaleY = 0.0f;                  // 0.62
    engine::Color tileColor{};
    engine::ImageNode* columnZone[10]{};       // tap zone over rows 1..5 of each lane, 1..3
    bool columnPressed[10]{};
    int liftedColumn = 0;                      // lane whose top block is lifted, 0 when none
    int liftedBlock = 0;                       // pool entry of the lifted block
    engine::ImageNode* laneHeader[10]{};       // where each lane's next block waits, 1..3
    engine::ImageNode* dropBar = nullptr;      // tap area across the three headers
    engine::ImageNode* dropMarker = nullptr;   // blinks over the drop lane's header
    bool dropBarPressed = false;
    engine::ImageNode* blockSprite[200]{};     // the block pool, 1..21
    engine::ImageNode* blockGlow[200]{};       // white halo of each block (a child of it)
    engine::TextLabel* blockLabel[200]{};      // number of each block, kept on the block
    int blockNumber[200]{};
    engine::ImageNode* regameButton = nullptr;
    engine::ImageNode* homeButton = nullptr;
    bool homePressed = false;
    bool regamePressed = false;
    engine::Color homeButtonColor{};
    engine::Color optionButtonColor{};
    int dropLane = 1;                          // lane whose header block falls next
    bool moveSettling = false;                 // the running turn began with a lane-to-lane move
    bool dropSettling = false;                 // the running turn began with a header block's fall
    bool boardBusy = false;                    // a turn is being played out
    float fallSpeed = 0.0f;                    // units per second of a falling header block
    int touchedColumn = 0;                     // last lane pressed at a touch begin
    int score = 0;
    engine::TextLabel* scoreLabel = nullptr;
    engine::TextLabel* bestLabel = nullptr;
    engine::ImageNode* speedButton = nullptr;
    engine::TextLabel* speedLabel = nullptr;
    float speedFactor = 0.0f;                  // 1.0 or 1.5; block animation durations are divided by it
    bool speedPressed = false;
    engine::TextLabel* comboLabel = nullptr;
    int comboCount = 0;
    bool turnMerged = false;
    engine::ImageNode* burstSprite = nullptr;  // merge burst
    int undoLeft = 0;
    engine::TextLabel* undoLabel = nullptr;
    engine::ImageNode* undoIcon = nullptr;
    engine::ImageNode* undoButton = nullptr;
    board::UndoHistory undoHistory{};          // the latest boards, as many as the undos left can reach
    int historyCount = 0;                      // turns since the opening or the last undo, at most 9999
    bool undoPressed = false;
    std::uint32_t gameSeed = 0;                // the seed of this game's deal
    std::string gameTicket;                    // the ranking server's ticket for it, empty for a local seed
    proof::ActionLog actionLog;                // every action the board accepted in this game, in order

    // Builds the whole board; false only when the colour layer cannot be initialised
    // (HelloWorld.cpp, with background()).
    bool setUp() override;

    // --- board and blocks: HelloWorld.cpp (the empty board, the deal's seed), Blocks.cpp
    // (the pool, tints, the fall of the waiting block and the refill of its header) ---
    void dealGame();
    void background();
    void NumberMake();
    void ColorMake();
    void TopNumberMove();
    void TopNumberMake();

    // --- the player's taps on the board: BlockTouch.cpp ---
    void BlockTouch_Began();
    void BlockTouch_Move();
    void BlockTouch_End();

    // --- settle step: NumberPlus.cpp; score, game over, interstitial: AddSubLayer003.cpp ---
    void NumberPlus();
    void EffectScoreEnd(engine::Node* node);
    void ScoreMake();
    void GameOver();
    void Admob();

    // --- undo: AddSubLayer004.cpp ---
    void UndoMake();
    void UndoSave();
    void UndoTouch_Began();
    void UndoTouch_End();

    // --- option bar: AddSubLayer002.cpp ---
    void OptionMake();
    void RegameTouch();
    void RegameTouch_End();
    void HomeTouch();
    void HomeTouch_End();
    void GameSpeedTouch();
    void GameSpeedTouch_End();

    // --- reading the board: BoardReading.cpp ---
    // What stands where, read from the nodes as the board itself reads it. Rows count from
    // the top (row 0 is the top row); 0 stands for "no block", "no cell" or "no lane".
    int poolEnd() const { return cellEnd + laneCount; }  // the blocks are entries 1..poolEnd() - 1
    int rows() const;                                    // rows of a lane, the top row included
    int cellOf(int lane, int row) const;
    float cellHeight() const;  // drawn cell height, whole units: a stacked block lands on a cell centre
    int blockAt(engine::Point p) const;    // the pool entry standing at p
    int blockInCell(int cell) const;
    bool isParked(int entry) const;        // out of play, at kParkedPos
    int cellAt(engine::Point p) const;     // the cell whose centre is p
    int headerAt(engine::Point p) const;   // the lane whose header stands at p
    int headerBlock(int lane) const;       // the block waiting on a lane's header
    int headerNumber(int lane) const;      // its number, 0 when the header is empty
    int laneTopBlock(int lane) const;      // the lane's top block on the board
    std::vector<int> laneNumbers(int lane) const;  // the numbers standing in a lane, bottom first
    int blocksOnBoard() const;             // blocks standing in cells
    bool topRowTaken() const;              // a block rests on a top-row cell

protected:
    // Stops the turn in play on a board the player is leaving, so that the abandoned game
    // can no longer end during the fade (and record its score as best or make an
    // interstitial due). Blocks.cpp, as are the next two.
    void abandonTurn();
    // Drops any lift: lanes unmarked, every block at its normal scale, glow and z-order.
    void cancelLift();
    // Every block back to its normal scale, glow and z-order.
    void resetBlockLooks();
    // Shows the score with one thousands separator from 1000 on (AddSubLayer003.cpp).
    void showScore();
    // One merge in a lane: `top` slides onto `below` and becomes one number higher
    // (NumberPlus.cpp, with the next).
    void mergeBlocks(int top, int below);
    // Sparks, burst and the points pop-up of a merge at p.
    void mergeEffects(engine::Point p, int newNumber);
    // The board as an undo would put it back (AddSubLayer004.cpp).
    board::BoardSnapshot takeSnapshot() const;
};

// The point where blocks and nodes out of use wait, off the screen.
inline constexpr engine::Point kParkedPos{-1000.0f, -1000.0f};
