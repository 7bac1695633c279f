// The ranking layer's fields, by their names in RankingScene.
#include "headless/LayerDumpers.h"
#include "ranking/RankingScene.h"

namespace headless {

namespace {

// A layer of a class derived from RankingScene passes too; a pointer cast that fails gives null
// instead of throwing.
bool isRanking(const engine::Node& layer) { return dynamic_cast<const RankingScene*>(&layer) != nullptr; }

void writeTouchAndHome(const RankingScene& r, LayerFields& f) {
    f.point("touchBeganPos", r.touchBeganPos);
    f.point("touchMovedPos", r.touchMovedPos);
    f.point("touchEndedPos", r.touchEndedPos);
    f.node("homeButton", r.homeButton);
    f.flag("homePressed", r.homePressed);
    f.color("homeButtonColor", r.homeButtonColor);
}

void writeKeyboard(const RankingScene& r, LayerFields& f) {
    f.number("keyCount", r.keyCount);
    // keyCount is itself the last index used, unlike the board's cellEnd, so no 1 is taken off.
    f.points("keyPos", r.keyPos, 1, r.keyCount);
    f.nodes("keyHitArea", r.keyHitArea, 1, r.keyCount);
    f.nodes("keyCap", r.keyCap, 1, r.keyCount);
    f.nodes("keyLabels", r.keyLabels, 1, r.keyCount);
    f.node("shiftKey", r.shiftKey);
    f.node("deleteKey", r.deleteKey);
    f.color("keyColor", r.keyColor);
    f.color("specialKeyColor", r.specialKeyColor);
    f.number("keyScaleX", r.keyScaleX);
    f.number("keyScaleY", r.keyScaleY);
    nlohmann::json chars = nlohmann::json::array();
    // Index 0 is unused in the key tables; the null keeps each character at its key's own index.
    chars.push_back(nullptr);
    // The loop also stops at kTableSize, whatever keyCount holds. Each character becomes a
    // one-letter string, since nlohmann::json would store a bare char as a number; a zero char
    // becomes an empty string.
    for (int i = 1; i <= r.keyCount && i < RankingScene::kTableSize; ++i)
        chars.push_back(r.keyChars[i] ? std::string(1, r.keyChars[i]) : std::string());
    f.raw("keyChars", std::move(chars));
    f.flag("shiftOn", r.shiftOn);
}

void writeNameEntry(const RankingScene& r, LayerFields& f) {
    f.node("previewLabel", r.previewLabel);
    f.node("previewBubble", r.previewBubble);
    f.node("okButton", r.okButton);
    f.node("cursor", r.cursor);
    f.node("nameLabel", r.nameLabel);
    f.textBuffer("nameBuffer", r.nameBuffer);
    // Written from its own field, not measured from nameBuffer, so a mismatch between the two
    // shows in the dump.
    f.number("nameLength", r.nameLength);
    f.flag("okPressed", r.okPressed);
    f.point("cursorHome", r.cursorHome);
    f.node("lengthLabel", r.lengthLabel);
    f.color("warnColor", r.warnColor);
    f.node("hintLabel", r.hintLabel);
}

void writeBoard(const RankingScene& r, LayerFields& f) {
    f.node("myRowMarker", r.myRowMarker);
    // The row bound is the constant kShownRows, so the same range is passed whether or not a
    // ranking has arrived.
    f.texts("rankNames", r.rankNames, 1, RankingScene::kShownRows);
    f.texts("rankScores", r.rankScores, 1, RankingScene::kShownRows);
    f.text("userName", r.userName);
    f.number("userScore", r.userScore);
    f.node("loadingShade", r.loadingShade);
    f.node("loadingLabel", r.loadingLabel);
    f.node("boardPanel", r.boardPanel);
    f.nodes("nameLabels", r.nameLabels, 1, RankingScene::kShownRows);
    f.nodes("scoreLabels", r.scoreLabels, 1, RankingScene::kShownRows);
    f.nodes("rankLabels", r.rankLabels, 1, RankingScene::kShownRows);
    f.node("myRankLabel", r.myRankLabel);
    f.flag("requestPending", r.requestPending);
}

void writeRanking(const engine::Node& node, LayerFields& f) {
    // Unchecked cast: only a node that isRanking accepted may come here.
    const auto& r = static_cast<const RankingScene&>(node);
    writeTouchAndHome(r, f);
    writeKeyboard(r, f);
    writeNameEntry(r, f);
    writeBoard(r, f);
}

}  // namespace

// One shared dumper, built on the first call; the reference stays valid until the program ends.
const LayerDumper& rankingLayerDumper() {
    static const LayerDumper dumper{"ranking", isRanking, writeRanking};
    return dumper;
}

}  // namespace headless
