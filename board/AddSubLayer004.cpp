// Undo: the history (board/UndoHistory.h) holds the board at the end of the latest
// turns, as many as the undos left can reach. A snapshot holds every pool block's
// position and number, the drop lane and the score, so it covers the board, the waiting
// header blocks and the parked blocks alike.
#include "board/AddSubLayer004.h"

#include <algorithm>
#include <string>

#include "state/SingleTon.h"

namespace {
constexpr engine::Color kPressedTint{204, 204, 204};
constexpr engine::Color kNoUndoLeftRed{229, 76, 76};
}  // namespace

board::BoardSnapshot HelloWorld::takeSnapshot() const {
    board::BoardSnapshot snapshot;
    const int end = std::min(poolEnd(), board::kBlockCount + 1);
    for (int i = 1; i < end; ++i) {
        snapshot.position[i] = blockSprite[i]->position();
        snapshot.number[i] = blockNumber[i];
    }
    snapshot.dropLane = dropLane;
    snapshot.score = score;
    return snapshot;
}

void HelloWorld::UndoMake() {
    historyCount = 0;
    undoHistory.start(takeSnapshot());
}

void HelloWorld::UndoSave() {
    // The count stops at the cap; the snapshots no undo can reach are let go.
    if (historyCount < board::kHistoryLimit - 1) ++historyCount;
    undoHistory.push(takeSnapshot(), undoLeft);
}

void HelloWorld::UndoTouch_Began() {
    if (undoButton->boundingBox().contains(touchBeganPos) && !undoPressed) {
        undoButton->setColor(kPressedTint);
        undoPressed = true;
    }
}

void HelloWorld::UndoTouch_End() {
    if (undoButton->boundingBox().contains(touchEndedPos) && undoPressed && historyCount >= 1 &&
        undoHistory.held() >= 2) {
        SingleTon::getInstance()->playEffect(6);
        actionLog.append(proof::undoAction());
        --historyCount;

        // Back to the end of the previous turn, at once.
        const board::BoardSnapshot& previous = undoHistory.at(1);
        const int end = std::min(poolEnd(), board::kBlockCount + 1);
        for (int i = 1; i < end; ++i) {
            blockSprite[i]->setPosition(previous.position[i]);
            blockLabel[i]->setPosition(blockSprite[i]->position());
            blockNumber[i] = previous.number[i];
            blockLabel[i]->setText(std::to_string(blockNumber[i]));
        }
        dropLane = previous.dropLane;
        score = previous.score;
        dropMarker->setPosition(laneHeader[dropLane]->position());
        // Deliberately the plain number, without the thousands separator the score shows
        // everywhere else ("1234", not "1,234"): the next merge writes it with one again.
        scoreLabel->setText(std::to_string(score));
        // A lift left standing would point at a block that may now wait on a header:
        // moving it from there would leave the next fall without its block.
        cancelLift();

        undoHistory.pop();

        --undoLeft;
        undoLabel->setText("x" + std::to_string(undoLeft));
        if (undoLeft == 0) undoLabel->setColor(kNoUndoLeftRed);
        ColorMake();
    }
    undoButton->setColor(homeButtonColor);
    undoPressed = false;
}
