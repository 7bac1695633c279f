// The block pool, the opening deal, block tints and the next-block queue: the fall of
// the drop lane's waiting block and the refill of its header.
#include <cstdio>
#include <string>

#include "board/HelloWorld.h"
#include "board/NodeBuild.h"
#include "state/SingleTon.h"

using board::addImage;

namespace {
constexpr engine::Color kParkedGrey{178, 178, 178};
constexpr engine::Color kComboGrey{51, 51, 51};

// Tint by block number, 1..24; other numbers keep the tint they have.
constexpr engine::Color kBlockColors[25] = {
    {0, 0, 0},       {234, 186, 186}, {216, 114, 114}, {216, 81, 81},   {173, 25, 25},
    {234, 153, 51},  {242, 204, 89},  {153, 191, 0},   {63, 114, 0},    {140, 216, 216},
    {0, 153, 229},   {51, 76, 178},   {127, 102, 204}, {229, 140, 242}, {114, 63, 114},
    {51, 51, 51},    {229, 178, 178}, {204, 102, 102}, {204, 51, 51},   {153, 0, 0},
    {229, 127, 25},  {242, 191, 63},  {153, 191, 0},   {63, 114, 0},    {153, 229, 229},
};

int randomUpTo(int upper) { return static_cast<int>(engine::randomSource().next() % static_cast<unsigned>(upper)) + 1; }

// New numbers range from 1 to this bound, which grows with the highest number in play.
int queueBound(int highest) {
    if (highest < 4) return 2;
    const int bound = highest / 2 + 1;
    return bound > 13 ? 13 : bound;
}

std::string numberText(int n) { return std::to_string(n); }
}  // namespace

void HelloWorld::resetBlockLooks() {
    for (int i = 1; i < poolEnd(); ++i) {
        blockSprite[i]->setScale(blockScaleX, blockScaleY);
        blockGlow[i]->setOpacity(0);
        blockSprite[i]->setZOrder(10);
        blockLabel[i]->setZOrder(15);
    }
}

void HelloWorld::cancelLift() {
    // A lifted block may still be growing; stop that so it really returns to size.
    if (liftedColumn != 0 && liftedBlock > 0 && liftedBlock < poolEnd()) {
        blockSprite[liftedBlock]->stopAllActions();
        blockLabel[liftedBlock]->stopAllActions();
        blockLabel[liftedBlock]->setScale(1.0f);
    }
    liftedColumn = 0;
    for (int l = 1; l <= laneCount; ++l) {
        columnPressed[l] = false;
        columnZone[l]->setOpacity(0);
    }
    resetBlockLooks();
}

void HelloWorld::abandonTurn() {
    // Every settle call-back of a turn rides on a block's movement; with those stopped the
    // board the player leaves stays as it is while it fades out.
    for (int i = 1; i < poolEnd(); ++i) {
        blockSprite[i]->stopAllActions();
        blockLabel[i]->stopAllActions();
    }
}

void HelloWorld::NumberMake() {
    for (int i = 1; i < poolEnd(); ++i) {
        blockSprite[i] = addImage(*this, board::kSquareImage, kParkedPos,
                                  {blockScaleX, blockScaleY, 255, kParkedGrey}, 10);
        const engine::Size face = blockSprite[i]->contentSize();

        auto light = engine::ImageNode::make("SQLight001.png");
        const engine::Size lightSize = light->contentSize();
        light->setScale(0.5f);
        light->setOpacity(76);
        light->setPosition(face.width - lightSize.width * 0.5f / 2 - 3, face.height - lightSize.height * 0.5f / 2 - 4);
        blockSprite[i]->add(std::move(light), 10);

        blockGlow[i] = addImage(*blockSprite[i], board::kSquareImage, {face.width / 2, face.height / 2},
                                {1.06f, 1.1f, 0, engine::kWhite}, -1);

        blockNumber[i] = i;
        blockLabel[i] = board::addLabel(*this, numberText(i), 45, engine::kWhite, kParkedPos, 15);
    }

    // Opening board: two full rows, block k + 3 standing on block k.
    for (int k = 1; k <= 6; ++k) blockSprite[k]->setPosition(cellPos[cellEnd - k]);
    for (int k = 1; k <= 3; ++k) blockNumber[k] = randomUpTo(3);
    // No lane starts with an equal pair stacked, so the opening board is settled.
    for (int k = 1; k <= 3; ++k) {
        blockNumber[k + 3] = blockNumber[k];
        while (blockNumber[k + 3] == blockNumber[k]) blockNumber[k + 3] = randomUpTo(3);
    }

    // The first queue: one block on each lane header.
    for (int l = 1; l <= laneCount; ++l) {
        const int entry = cellEnd - 5 + l;  // 15, 16, 17
        blockSprite[entry]->setPosition(laneHeader[l]->position());
        blockNumber[entry] = randomUpTo(2);
    }
    for (int i = 1; i < poolEnd(); ++i) blockLabel[i]->setText(numberText(blockNumber[i]));

    comboLabel = board::addLabel(*this, "Combo " + std::to_string(comboCount), 45, kComboGrey,
                                 {contentSize().width * 0.8f, contentSize().height * 0.8f}, 200);
    comboLabel->setOpacity(0);

    for (int i = 1; i < poolEnd(); ++i) blockLabel[i]->setPosition(blockSprite[i]->position());
}

void HelloWorld::ColorMake() {
    for (int i = 1; i < poolEnd(); ++i) {
        const int n = blockNumber[i];
        if (n >= 1 && n <= 24) blockSprite[i]->setColor(kBlockColors[n]);
    }
}

void HelloWorld::TopNumberMove() {
    moveSettling = false;
    dropSettling = true;

    const int falling = headerBlock(dropLane);
    cancelLift();

    if (falling == 0) {
        // Never leave the board closed: settle at once, which refills the empty header.
        engine::log(kGameLogTag, "no waiting block on the header of lane %d: the turn ends without a fall", dropLane);
        NumberPlus();
        return;
    }

    const int top = laneTopBlock(dropLane);
    engine::Point target;
    if (top == 0) {
        target = {columnZone[dropLane]->position().x, cellPos[cellOf(dropLane, rows() - 1)].y};
    } else {
        const engine::Point t = blockSprite[top]->position();
        target = {t.x, t.y + cellHeight()};
    }
    const float seconds = (laneHeader[1]->position().y - target.y) / fallSpeed / speedFactor;
    blockSprite[falling]->run(engine::sequence(engine::moveTo(seconds, target), engine::callBack([this] { NumberPlus(); })));
    blockLabel[falling]->run(engine::moveTo(seconds, target));
}

void HelloWorld::TopNumberMake() {
    int highest = 0;
    for (int i = 1; i < poolEnd(); ++i)
        if (!isParked(i) && blockNumber[i] > highest) highest = blockNumber[i];
    const int n = randomUpTo(queueBound(highest));

    const int fresh = blockAt(kParkedPos);
    if (fresh != 0) {
        const float grow = 0.1f / speedFactor;
        blockSprite[fresh]->run(engine::sequence(engine::scaleTo(0.0f, 0.0f),
                                                 engine::scaleTo(grow, 1.2f * blockScaleX, 1.2f * blockScaleY),
                                                 engine::scaleTo(grow, blockScaleX, blockScaleY)));
        blockLabel[fresh]->run(engine::sequence(engine::scaleTo(0.0f, 0.0f), engine::scaleTo(grow, 1.2f),
                                                engine::scaleTo(grow, 1.0f)));
        blockNumber[fresh] = n;
        blockLabel[fresh]->setText(numberText(n));
        blockSprite[fresh]->setPosition(laneHeader[dropLane]->position());
        blockLabel[fresh]->setPosition(blockSprite[fresh]->position());
    }

    dropLane = dropLane % laneCount + 1;
    dropMarker->setPosition(laneHeader[dropLane]->position());

    boardBusy = false;
    ColorMake();
    UndoSave();
}
