// The game layer's fields, by their names in HelloWorld.
#include <algorithm>

#include "board/AddSubLayer001.h"
#include "board/HelloWorld.h"
#include "headless/LayerDumpers.h"
#include "proof/ProofCodec.h"

namespace headless {

namespace {

// The cast also accepts classes derived from HelloWorld, so one dumper serves them all.
bool isBoard(const engine::Node& layer) { return dynamic_cast<const HelloWorld*>(&layer) != nullptr; }

// Pool entries 1..lastBlock are the blocks.
int lastBlock(const HelloWorld& h) { return h.poolEnd() - 1; }

void writeTouch(const HelloWorld& h, LayerFields& f) {
    f.flag("gameOver", h.gameOver);
    f.flag("boardBusy", h.boardBusy);
    f.point("touchBeganPos", h.touchBeganPos);
    f.point("touchMovedPos", h.touchMovedPos);
    f.point("touchEndedPos", h.touchEndedPos);
    f.number("touchedColumn", h.touchedColumn);
    // activeTouchId is read through AddSubLayer001, so a plain HelloWorld is written without that
    // field.
    if (const auto* routed = dynamic_cast<const AddSubLayer001*>(&h)) f.number("activeTouchId", routed->activeTouchId);
}

void writeCells(const HelloWorld& h, LayerFields& f) {
    f.node("cellTemplate", h.cellTemplate);
    f.number("cellEnd", h.cellEnd);
    f.number("laneCount", h.laneCount);
    f.number("rowCount", h.rowCount);
    // cellEnd is one past the last cell: with cellEnd at 25 the last index passed is 24.
    f.points("cellPos", h.cellPos, 1, h.cellEnd - 1);
    f.nodes("cellTile", h.cellTile, 1, h.cellEnd - 1);
    f.nodes("cellFlash", h.cellFlash, 1, h.cellEnd - 1);
    f.number("boardOffsetX", h.boardOffsetX);
    f.number("boardOffsetY", h.boardOffsetY);
    f.number("blockScaleX", h.blockScaleX);
    f.number("blockScaleY", h.blockScaleY);
    f.color("tileColor", h.tileColor);
}

// The lane arrays are read from index 1 to laneCount. dropLane uses the same numbering, so it can
// be matched directly to an entry of laneHeader.
void writeLanes(const HelloWorld& h, LayerFields& f) {
    f.nodes("columnZone", h.columnZone, 1, h.laneCount);
    f.flags("columnPressed", h.columnPressed, 1, h.laneCount);
    f.number("liftedColumn", h.liftedColumn);
    f.number("liftedBlock", h.liftedBlock);
    f.nodes("laneHeader", h.laneHeader, 1, h.laneCount);
    f.node("dropBar", h.dropBar);
    f.node("dropMarker", h.dropMarker);
    f.flag("dropBarPressed", h.dropBarPressed);
    f.number("dropLane", h.dropLane);
    f.flag("moveSettling", h.moveSettling);
    f.flag("dropSettling", h.dropSettling);
    f.number("fallSpeed", h.fallSpeed);
}

void writeBlocks(const HelloWorld& h, LayerFields& f) {
    f.nodes("blockSprite", h.blockSprite, 1, lastBlock(h));
    f.nodes("blockGlow", h.blockGlow, 1, lastBlock(h));
    f.nodes("blockLabel", h.blockLabel, 1, lastBlock(h));
    f.numbers("blockNumber", h.blockNumber, 1, lastBlock(h));
    nlohmann::json positions = nlohmann::json::array();
    positions.push_back(nullptr);
    // The loop ends at the pool's last block or at 199, whichever comes first. A missing sprite
    // gives a null instead of being skipped, which keeps the later blocks at their own index.
    for (int i = 1; i <= lastBlock(h) && i < 200; ++i)
        positions.push_back(h.blockSprite[i] ? pointJson(h.blockSprite[i]->position()) : nlohmann::json(nullptr));
    // Where each block stands: a block's node position is its cell.
    f.raw("blockPosition", std::move(positions));
}

void writeScoreAndOptions(const HelloWorld& h, LayerFields& f) {
    // The number comes from the layer's own field, not from the text of scoreLabel, which is
    // written separately as a node.
    f.number("score", h.score);
    f.node("scoreLabel", h.scoreLabel);
    f.node("bestLabel", h.bestLabel);
    f.node("regameButton", h.regameButton);
    f.node("homeButton", h.homeButton);
    f.flag("homePressed", h.homePressed);
    f.flag("regamePressed", h.regamePressed);
    f.color("homeButtonColor", h.homeButtonColor);
    f.color("optionButtonColor", h.optionButtonColor);
    f.node("speedButton", h.speedButton);
    f.node("speedLabel", h.speedLabel);
    f.number("speedFactor", h.speedFactor);
    f.flag("speedPressed", h.speedPressed);
    f.node("comboLabel", h.comboLabel);
    f.number("comboCount", h.comboCount);
    f.flag("turnMerged", h.turnMerged);
    f.node("burstSprite", h.burstSprite);
}

// The snapshots the history holds, newest first, each a row of the block entries 1..last
// (entry 0 unused); the drop lane and the score are repeated for every entry of a row.
void writeHistory(const HelloWorld& h, LayerFields& f) {
    // A row is no longer than the pool in use and never passes kBlockCount, the limit kept when
    // indexing a snapshot's arrays.
    const int last = std::min(lastBlock(h), board::kBlockCount);
    nlohmann::json positions = nlohmann::json::array(), numbers = nlohmann::json::array();
    nlohmann::json dropLanes = nlohmann::json::array(), scores = nlohmann::json::array();
    // Age 0 is the newest snapshot, and with none held the four arrays are written empty.
    for (int age = 0; age < h.undoHistory.held(); ++age) {
        const board::BoardSnapshot& snapshot = h.undoHistory.at(age);
        // Each of the four rows starts as its own copy of [null]. With last = 2, drop lane 3 and
        // score 40, d becomes [null, 3, 3] and s becomes [null, 40, 40].
        nlohmann::json p = nlohmann::json::array({nullptr}), n = p, d = p, s = p;
        for (int i = 1; i <= last; ++i) {
            p.push_back(pointJson(snapshot.position[i]));
            n.push_back(snapshot.number[i]);
            d.push_back(snapshot.dropLane);
            s.push_back(snapshot.score);
        }
        positions.push_back(std::move(p));
        numbers.push_back(std::move(n));
        dropLanes.push_back(std::move(d));
        scores.push_back(std::move(s));
    }
    f.raw("historyPos", std::move(positions));
    f.raw("historyNumber", std::move(numbers));
    f.raw("historyDropLane", std::move(dropLanes));
    f.raw("historyScore", std::move(scores));
}

void writeUndo(const HelloWorld& h, LayerFields& f) {
    f.number("undoLeft", h.undoLeft);
    f.node("undoLabel", h.undoLabel);
    f.node("undoIcon", h.undoIcon);
    f.node("undoButton", h.undoButton);
    f.flag("undoPressed", h.undoPressed);
    f.number("historyCount", h.historyCount);
    writeHistory(h, f);
}

// The deal and the action log: what the ranking server replays to check the score.
void writeProof(const HelloWorld& h, LayerFields& f) {
    // A double holds every whole number up to 2^53 exactly, so a 32-bit seed such as 4294967295
    // loses nothing.
    f.number("gameSeed", static_cast<double>(h.gameSeed));
    f.text("gameTicket", h.gameTicket);
    f.number("actionCount", static_cast<double>(h.actionLog.size()));
    // The log is raw bytes, so it is encoded as text before it goes into a field; base64url turns
    // 3 bytes into 4 characters.
    f.text("actionLog", encodeBase64Url(h.actionLog.bytes()));
}

void writeBoard(const engine::Node& node, LayerFields& f) {
    // The cast is unchecked: writeBoard relies on isBoard having accepted this node first.
    const auto& h = static_cast<const HelloWorld&>(node);
    writeTouch(h, f);
    writeCells(h, f);
    writeLanes(h, f);
    writeBlocks(h, f);
    writeScoreAndOptions(h, f);
    writeUndo(h, f);
    writeProof(h, f);
}

}  // namespace

// The dumper pairs the test with the writer under the name "game". It is built on the first call
// and lives until the program ends, so the reference stays valid.
const LayerDumper& boardLayerDumper() {
    static const LayerDumper dumper{"game", isBoard, writeBoard};
    return dumper;
}

}  // namespace headless
