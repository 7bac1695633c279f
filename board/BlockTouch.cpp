// The player's taps on the board: the drop bar lets the waiting block fall; a lane tap
// lifts its top block, a second lane tap puts it back or jumps it onto another lane.
#include <cmath>

#include "board/HelloWorld.h"
#include "state/SingleTon.h"

namespace {
constexpr std::uint8_t kZoneHidden = 0;
constexpr std::uint8_t kZonePressed = 127;
constexpr std::uint8_t kZoneLifted = 255;
constexpr float kLiftScale = 1.35f;
constexpr float kLiftRestScale = 1.17f;
constexpr float kJumpSeconds = 0.4f;
}  // namespace

void HelloWorld::BlockTouch_Began() {
    for (int l = 1; l <= laneCount; ++l) {
        if (columnZone[l]->boundingBox().contains(touchBeganPos) && !columnPressed[l]) {
            columnPressed[l] = true;
            touchedColumn = l;
            columnZone[l]->setOpacity(kZonePressed);
        }
    }
    if (dropBar->boundingBox().contains(touchBeganPos) && !dropBarPressed) {
        dropBarPressed = true;
        dropBar->setOpacity(kZonePressed);
    }
    moveSettling = false;
    dropSettling = false;
}

// Nothing follows the finger: a move is two taps.
void HelloWorld::BlockTouch_Move() {}

void HelloWorld::BlockTouch_End() {
    auto* shared = SingleTon::getInstance();

    if (dropBar->boundingBox().contains(touchEndedPos) && dropBarPressed) {
        shared->playEffect(2);
        // The board closes before the fall starts, so a fall that ends at once still reopens it.
        boardBusy = true;
        turnMerged = false;
        actionLog.append(proof::dropAction());
        TopNumberMove();
    }
    dropBar->setOpacity(kZoneHidden);

    if (liftedColumn == 0) {
        for (int l = 1; l <= laneCount; ++l) {
            if (!columnZone[l]->boundingBox().contains(touchEndedPos) || !columnPressed[l]) continue;
            const int top = laneTopBlock(l);
            if (top == 0) {
                columnZone[l]->setOpacity(kZoneHidden);
                continue;
            }
            liftedColumn = l;
            liftedBlock = top;
            actionLog.append(proof::liftAction(l));
            columnZone[l]->setOpacity(kZoneLifted);
            const float grow = 0.1f / speedFactor;
            const float settle = 0.05f / speedFactor;
            blockSprite[top]->run(engine::sequence(
                engine::scaleTo(grow, blockScaleX * kLiftScale, blockScaleY * kLiftScale),
                engine::scaleTo(settle, blockScaleX * kLiftRestScale, blockScaleY * kLiftRestScale)));
            blockLabel[top]->run(engine::sequence(engine::scaleTo(grow, kLiftScale),
                                                  engine::scaleTo(settle, kLiftRestScale)));
            blockSprite[top]->setZOrder(16);
            blockLabel[top]->setZOrder(17);
            blockGlow[top]->setOpacity(255);
            shared->playEffect(3);
        }
        if (liftedColumn == 0 && touchedColumn != 0) columnZone[touchedColumn]->setOpacity(kZoneHidden);
        return;
    }

    for (int l = 1; l <= laneCount; ++l) {
        if (columnZone[l]->boundingBox().contains(touchEndedPos) && columnPressed[l]) {
            shared->playEffect(3);
            actionLog.append(proof::placeAction(l));
            engine::Node* block = blockSprite[liftedBlock];
            engine::Node* label = blockLabel[liftedBlock];
            if (l == liftedColumn) {
                // Put back.
                const float shrink = 0.1f / speedFactor;
                const float settle = 0.05f / speedFactor;
                block->run(engine::sequence(engine::scaleTo(shrink, blockScaleX * 0.95f, blockScaleY * 0.95f),
                                            engine::scaleTo(settle, blockScaleX, blockScaleY)));
                label->run(engine::sequence(engine::scaleTo(shrink, 0.95f), engine::scaleTo(settle, 1.0f)));
                blockGlow[liftedBlock]->setOpacity(0);
                block->setZOrder(10);
                label->setZOrder(15);
                liftedColumn = 0;
                columnZone[l]->setOpacity(kZoneHidden);
            } else {
                for (int z = 1; z <= laneCount; ++z) columnZone[z]->setOpacity(kZoneHidden);
                liftedColumn = 0;
                const int top = laneTopBlock(l);
                const float cellH = cellHeight();
                // The jump arcs higher over a larger height difference: to the target cell of
                // an empty lane, to the top block of a stacked one.
                engine::Point target;
                float d = 0.0f;
                if (top == 0) {
                    target = {columnZone[l]->position().x, cellPos[cellOf(l, rows() - 1)].y};
                    d = std::fabs(block->position().y - target.y);
                } else {
                    const engine::Point t = blockSprite[top]->position();
                    target = {t.x, t.y + cellH};
                    d = std::fabs(block->position().y - t.y);
                }
                const float height = cellH + d / 4;
                const float seconds = kJumpSeconds / speedFactor;
                // The lift may still be growing the block; the jump takes over from here.
                block->stopAllActions();
                label->stopAllActions();
                block->run(engine::sequence(engine::jumpTo(seconds, target, height, 1),
                                            engine::callBack([this] { NumberPlus(); })));
                label->run(engine::jumpTo(seconds, target, height, 1));
                block->setScale(blockScaleX, blockScaleY);
                blockGlow[liftedBlock]->setOpacity(0);
                label->setScale(1.0f);
                boardBusy = true;
                turnMerged = false;
                moveSettling = true;
            }
        }
        // Keep the lifted lane marked after a touch that began on it and ended elsewhere.
        if (touchedColumn != 0 && touchedColumn == liftedColumn) {
            columnZone[touchedColumn]->setOpacity(kZoneLifted);
        } else if (liftedColumn != 0 && touchedColumn != 0) {
            columnZone[touchedColumn]->setOpacity(kZoneHidden);
        }
    }
}
