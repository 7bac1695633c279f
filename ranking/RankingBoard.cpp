// The top-20 board with its footer row, and the home button of both faces.
#include <algorithm>
#include <string>

#include "game/SceneChange.h"
#include "game/Scenes.h"
#include "ranking/RankingLayout.h"
#include "ranking/RankingScene.h"
#include "state/SingleTon.h"

namespace {

using BoardColumns = RankingScene::BoardColumns;

constexpr engine::Color kBoardBlue{51, 127, 242};
constexpr engine::Color kMarkerYellow{242, 216, 38};
constexpr float kRowHeight = 31.0f;
constexpr float kHeadTextSize = 30.0f;
constexpr float kRowTextSize = 26.0f;

// The strip behind a row: the podium rows stand out in red, yellow and green.
void tintRowStrip(engine::Node& strip, int row) {
    static constexpr engine::Color kPodium[4] = {{}, {255, 0, 0}, {255, 255, 0}, {76, 255, 0}};
    if (row >= 1 && row <= 3) {
        strip.setColor(kPodium[row]);
        strip.setOpacity(127);
    } else {
        strip.setColor(engine::kBlack);
        strip.setOpacity(51);
    }
}

// The dark head strip and the three column heads; rows and footer line up under them.
BoardColumns makeColumnHeads(engine::Node& layer, const engine::Node& panel) {
    const float s = panel.contentSize().width;
    const engine::Point p = panel.position();
    const float top = p.y + 3.35f * s;

    auto head = rankview::makeSquare({5.0f, 0.45f}, engine::kBlack, 102);
    head->setPosition(p.x, top - 0.225f * s);
    layer.add(std::move(head), 3);

    BoardColumns columns;
    columns.centreX = p.x;
    engine::TextLabel* name = rankview::addText(layer, "NAME", kHeadTextSize, {p.x - 27, 0}, 5);
    columns.nameX = name->position().x;
    columns.headY = top - name->contentSize().height / 2 - 5;
    name->setPosition(columns.nameX, columns.headY);

    engine::TextLabel* number = rankview::addText(layer, "No.", kHeadTextSize, {0, columns.headY}, 5);
    columns.numberX = p.x - 2.5f * s + number->contentSize().width / 2 + 10;
    number->setPosition(columns.numberX, columns.headY);

    engine::TextLabel* score = rankview::addText(layer, "SCORE", kHeadTextSize, {0, columns.headY}, 5);
    columns.scoreX = p.x + 2.5f * s - score->contentSize().width / 2 - 10;
    score->setPosition(columns.scoreX, columns.headY);

    // Each column reaches halfway to its neighbour's centre; the outer ones end at the
    // panel's sides. A centred label fits when half of it fits on its nearer side.
    const float left = p.x - 2.5f * s;
    const float right = p.x + 2.5f * s;
    const float numberName = (columns.numberX + columns.nameX) / 2;
    const float nameScore = (columns.nameX + columns.scoreX) / 2;
    columns.numberWidth = 2 * std::min(columns.numberX - left, numberName - columns.numberX);
    columns.nameWidth = 2 * std::min(columns.nameX - numberName, nameScore - columns.nameX);
    columns.scoreWidth = 2 * std::min(columns.scoreX - nameScore, right - columns.scoreX);
    return columns;
}

// A label in one of the board's columns, never wider than it.
engine::TextLabel* addColumnText(engine::Node& layer, const std::string& text, float x, float width, float y, int z) {
    engine::TextLabel* label = rankview::addText(layer, "", kRowTextSize, {x, y}, z);
    label->setMaxWidth(width);
    label->setText(text);
    return label;
}

}  // namespace

void RankingScene::RankingBoardMake() {
    const engine::Size size = contentSize();
    auto panel = rankview::makeSquare({5.0f, 6.7f}, kBoardBlue);
    panel->setPosition(size.width / 2, size.height / 2 + 50);
    boardPanel = add(std::move(panel), 2);

    const BoardColumns columns = makeColumnHeads(*this, *boardPanel);
    for (int row = 1; row <= kShownRows; ++row) {
        const float y = columns.headY - kRowHeight * row - 10;
        rankLabels[row] = addColumnText(*this, std::to_string(row), columns.numberX, columns.numberWidth, y, 15);
        nameLabels[row] = addColumnText(*this, "", columns.nameX, columns.nameWidth, y, 15);
        nameLabels[row]->setOpacity(0);
        scoreLabels[row] = addColumnText(*this, "", columns.scoreX, columns.scoreWidth, y, 15);
        scoreLabels[row]->setOpacity(0);

        auto strip = rankview::makeSquare({4.9f, 0.288f}, engine::kBlack);
        strip->setPosition(columns.centreX, y);
        tintRowStrip(*strip, row);
        add(std::move(strip), 3);
    }
    makeFooter(columns);
}

// The player's own rank, name and best score in a strip just under the panel.
void RankingScene::makeFooter(const BoardColumns& columns) {
    SingleTon* shared = SingleTon::getInstance();
    const float s = boardPanel->contentSize().width;
    const float y = boardPanel->position().y - 3.35f * s - 0.225f * s - 5;

    auto footer = rankview::makeSquare({5.0f, 0.45f}, kBoardBlue);
    footer->setPosition(columns.centreX, y);
    add(std::move(footer), 1);

    myRankLabel = addColumnText(*this, "", columns.numberX, columns.numberWidth, y, 5);
    auto rankShade = rankview::makeSquare({0.6f, 0.37f}, engine::kBlack, 102);
    rankShade->setPosition(columns.numberX, y);
    const engine::Point shadeCentre = add(std::move(rankShade), 4)->position();

    addColumnText(*this, std::to_string(shared->bestScore), columns.scoreX, columns.scoreWidth, y, 5);
    addColumnText(*this, shared->myName, columns.nameX, columns.nameWidth, y, 5);

    auto marker = engine::ImageNode::make("Play.png");
    marker->setScale(0.06f);
    marker->setColor(kMarkerYellow);
    marker->setPosition(shadeCentre.x - 50, shadeCentre.y);
    myRowMarker = add(std::move(marker), 4);
}

void RankingScene::OptionMake() {
    const engine::Size size = contentSize();
    homeButtonColor = {127, 127, 127};

    // The square is only the touch area; the arrow on it is what the player sees.
    auto square = rankview::makeSquare({0.76f, 0.76f}, homeButtonColor, 0);
    const float s = square->contentSize().width;
    square->setPosition(0.38f * s + 10, size.height - 0.38f * s - 10);
    homeButton = add(std::move(square), 3);

    auto arrow = engine::ImageNode::make("Arrow03.png");
    arrow->setRotation(180.0f);
    arrow->setScale(0.14f);
    arrow->setColor({76, 76, 76});
    arrow->setPosition(s / 2 - 5, s / 2);
    homeButton->add(std::move(arrow), 20);
}

void RankingScene::HomeTouch() {
    if (homeButton->boundingBox().contains(touchBeganPos) && !homePressed) {
        homePressed = true;
        homeButton->setColor({204, 204, 204});
    }
}

void RankingScene::HomeTouch_End() {
    if (homeButton->boundingBox().contains(touchEndedPos) && homePressed) {
        SingleTon::getInstance()->playEffect(1);
        changeScene(createTitleScene, kFadeDefault);
        engine::log(kGameLogTag, "홈");
    }
    homePressed = false;
    homeButton->setColor(homeButtonColor);
}
