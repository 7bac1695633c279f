// The board layer's set-up and the drawing of the empty board.
#include "board/HelloWorld.h"

#include <cmath>

#include "board/NodeBuild.h"
#include "game/GameTickets.h"
#include "state/SingleTon.h"

using board::addImage;
using board::ImageLook;

namespace {
constexpr engine::Color kBoardGrey{216, 216, 216};
constexpr engine::Color kShadowGrey{153, 153, 153};
constexpr engine::Color kZoneDark{51, 51, 51};
constexpr engine::Color kTopPanelGrey{191, 191, 191};

// Halves go away from zero, so every cell centre is a whole number.
float roundedUnit(double v) { return static_cast<float>(std::round(v)); }
}  // namespace

bool HelloWorld::setUp() {
    if (!initColorLayer(kBoardGrey, 255)) return false;
    fallSpeed = 1100.0f;
    undoLeft = 3;

    dealGame();
    background();
    NumberMake();
    ColorMake();
    OptionMake();
    ScoreMake();

    // The top panel covers everything above the lower edge of the header row.
    const float W = contentSize().width;
    const float headerBottom = laneHeader[1]->position().y - board::drawnHeight(*laneHeader[1]) * 0.5f;
    auto* panel = addImage(*this, board::kSquareImage, {W * 0.5f, headerBottom},
                           {7.0f, 7.0f, 255, kTopPanelGrey}, 1);
    panel->setAnchor({0.5f, 0.0f});

    if (SingleTon::getInstance()->adsDue == 1) Admob();

    burstSprite = addImage(*this, "effect002.png", kParkedPos, {0.0f, 0.0f, 255, engine::kWhite}, 100);

    UndoMake();
    return true;
}

void HelloWorld::dealGame() {
    // Every game, a restart too, deals from its own seed: a ticket the server handed out
    // ahead of time, or else a local one. Then the ticket for the game after is asked
    // for, so that no game ever waits for the network.
    GameDeal deal = SingleTon::getInstance()->takeGameDeal();
    gameSeed = deal.seed;
    gameTicket = std::move(deal.ticket);
    actionLog.clear();
    engine::randomSource().seed(gameSeed);
    tickets::askForNextTicket();
}

void HelloWorld::background() {
    const double W = contentSize().width;
    const double H = contentSize().height;

    laneCount = board::kLaneCount;
    rowCount = static_cast<float>(board::kRowCount);
    cellEnd = static_cast<int>(laneCount * rowCount + 1);

    cellTemplate = addImage(*this, board::kSquareImage, kParkedPos, {1.0f, 1.0f, 0, engine::kWhite}, 1);
    blockScaleX = 1.2f;
    blockScaleY = 0.62f;
    cellTemplate->setScale(1.45f, 0.62f);

    const double w = cellTemplate->contentSize().width;
    const double h = cellTemplate->contentSize().height;
    const double cellW = w * 1.45;
    boardOffsetX = 0.0f;
    boardOffsetY = static_cast<float>(h * -0.85 * 0.62);

    // Cell centres, row by row from the top, then rounded to whole units.
    const int halfWidth = static_cast<int>(w * (laneCount / 2.0 - 0.5) * 1.45);
    const int halfHeight = static_cast<int>(h * (rowCount / 2.0 - 0.5) * 0.62);
    for (int r = 0; r < static_cast<int>(rowCount); ++r) {
        const double x1 = W * 0.5 - halfWidth + boardOffsetX;
        const double y = H * 0.5 - r * h * 0.62 + halfHeight + boardOffsetY;
        for (int l = 1; l <= laneCount; ++l)
            cellPos[r * laneCount + l] = {roundedUnit(x1 + (l - 1) * cellW), roundedUnit(y)};
    }

    tileColor = {237, 237, 237};
    for (int i = 1; i < cellEnd; ++i) {
        cellTile[i] = addImage(*this, board::kSquareImage, cellPos[i], {blockScaleX, blockScaleY, 255, tileColor}, 3);
        cellTile[i]->setTag(0);
        cellTile[i]->setName("0");
        cellFlash[i] = addImage(*this, board::kSquareImage, cellPos[i], {1.45f, 0.62f, 0, engine::kWhite}, 4);
    }
    // The top row shows faint and behind the other tiles: a block resting there ends the game.
    for (int l = 1; l <= laneCount; ++l) {
        cellTile[l]->setOpacity(51);
        cellTile[l]->setZOrder(1);
    }

    for (int l = 1; l <= laneCount; ++l) {
        const engine::Point at{cellPos[l].x, static_cast<float>(cellPos[l].y + h * 1.7 * 0.62)};
        laneHeader[l] = addImage(*this, board::kSquareImage, at, {blockScaleX, blockScaleY, 255, kBoardGrey}, 4);
        addImage(*this, board::kSquareImage, at - engine::Point{5.0f, 5.0f},
                 {blockScaleX, blockScaleY, 255, kShadowGrey}, 2);
    }

    dropMarker = addImage(*this, board::kSquareImage, laneHeader[1]->position(),
                          {1.2f * 1.05f, 0.62f * 1.1f, 255, engine::kWhite}, 9);
    dropMarker->run(engine::repeatForever(
        engine::sequence(engine::delay(0.25f), engine::fadeOut(0.75f), engine::fadeIn(0.1f))));

    dropBar = addImage(*this, board::kSquareImage, laneHeader[2]->position(),
                       {1.2f * 3 * 1.2f, 0.62f + 0.2f, 0, kZoneDark}, 2);

    for (int l = 1; l <= laneCount; ++l) {
        const engine::Point at{cellPos[l].x, static_cast<float>(H / 2 - h * 0.62 * 0.5 + boardOffsetY)};
        columnZone[l] = addImage(*this, board::kSquareImage, at,
                                 {1.2f + 0.1f, 0.62f * (6 - 1) + 0.1f, 0, kZoneDark}, 2);
        addImage(*this, board::kSquareImage, at - engine::Point{5.0f, 5.0f},
                 {1.2f, 0.62f * 5, 255, kShadowGrey}, 1);
    }
}
