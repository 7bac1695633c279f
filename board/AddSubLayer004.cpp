// Undo: snapshot 0 is the board at the end of the latest turn, snapshot s is s turns
// older. A snapshot holds every pool block's position and number, the drop lane and the
// score, so it covers the board, the waiting header blocks and the parked blocks alike.
#include "board/AddSubLayer004.h"

#include <string>

#include "state/SingleTon.h"

namespace {
constexpr int kHistoryRows = 10000;
constexpr engine::Color kPressedTint{204, 204, 204};
constexpr engine::Color kNoUndoLeftRed{229, 76, 76};
}  // namespace

void HelloWorld::takeSnapshot(int row) {
    for (int i = 1; i < poolEnd(); ++i) {
        historyPos[row][i] = blockSprite[i]->position();
        historyNumber[row][i] = blockNumber[i];
        historyDropLane[row][i] = dropLane;
        historyScore[row][i] = score;
    }
}

void HelloWorld::copySnapshot(int from, int to) {
    for (int i = 1; i < poolEnd(); ++i) {
        historyPos[to][i] = historyPos[from][i];
        historyNumber[to][i] = historyNumber[from][i];
        historyDropLane[to][i] = historyDropLane[from][i];
        historyScore[to][i] = historyScore[from][i];
    }
}

void HelloWorld::UndoMake() {
    historyCount = 0;
    takeSnapshot(0);
}

void HelloWorld::UndoSave() {
    // When the history is full the oldest snapshot falls off the end.
    if (historyCount < kHistoryRows - 1) ++historyCount;
    for (int s = historyCount; s >= 1; --s) copySnapshot(s - 1, s);
    takeSnapshot(0);
}

void HelloWorld::UndoTouch_Began() {
    if (undoButton->boundingBox().contains(touchBeganPos) && !undoPressed) {
        undoButton->setColor(kPressedTint);
        undoPressed = true;
    }
}

void HelloWorld::UndoTouch_End() {
    if (undoButton->boundingBox().contains(touchEndedPos) && undoPressed && historyCount >= 1) {
        SingleTon::getInstance()->playEffect(6);
        actionLog.append(proof::undoAction());
        --historyCount;

        // Back to the end of the previous turn, at once.
        for (int i = 1; i < poolEnd(); ++i) {
            blockSprite[i]->setPosition(historyPos[1][i]);
            blockLabel[i]->setPosition(blockSprite[i]->position());
            blockNumber[i] = historyNumber[1][i];
            blockLabel[i]->setText(std::to_string(blockNumber[i]));
            dropLane = historyDropLane[1][i];
            score = historyScore[1][i];
        }
        dropMarker->setPosition(laneHeader[dropLane]->position());
        // Deliberately the plain number, without the thousands separator the score shows
        // everywhere else ("1234", not "1,234"): the next merge writes it with one again.
        scoreLabel->setText(std::to_string(score));
        // A lift left standing would point at a block that may now wait on a header:
        // moving it from there would leave the next fall without its block.
        cancelLift();

        for (int s = 0; s <= historyCount; ++s) copySnapshot(s + 1, s);

        --undoLeft;
        undoLabel->setText("x" + std::to_string(undoLeft));
        if (undoLeft == 0) undoLabel->setColor(kNoUndoLeftRed);
        ColorMake();
    }
    undoButton->setColor(homeButtonColor);
    undoPressed = false;
}
