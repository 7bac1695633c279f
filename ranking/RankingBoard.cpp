// The top-20 board with its footer row, and the home button of both faces.
#include <string>

#include "app/SceneChange.h"
#include "app/Scenes.h"
#include "ranking/RankingLayout.h"
#include "ranking/RankingScene.h"
#include "state/SingleTon.h"

namespace {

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

}  // namespace

void RankingScene::RankingBoardMake() {
    const engine::Size size = contentSize();
    SingleTon* shared = SingleTon::getInstance();

    auto panel = rankview::makeSquare({5.0f, 6.7f}, kBoardBlue);
    panel->setPosition(size.width / 2, size.height / 2 + 50);
    boardPanel = add(std::move(panel), 2);
    const float s = boardPanel->contentSize().width;
    const engine::Point p = boardPanel->position();
    const float panelTop = p.y + 3.35f * s;
    const float panelBottom = p.y - 3.35f * s;
    const float panelLeft = p.x - 2.5f * s;
    const float panelRight = p.x + 2.5f * s;

    auto head = rankview::makeSquare({5.0f, 0.45f}, engine::kBlack, 102);
    head->setPosition(p.x, panelTop - 0.225f * s);
    add(std::move(head), 3);

    // Column heads; the rows and the footer line up under them.
    auto nameHead = rankview::makeText("NAME", kHeadTextSize, engine::kWhite);
    const float headY = panelTop - nameHead->contentSize().height / 2 - 5;
    const float nameX = p.x - 27;
    nameHead->setPosition(nameX, headY);
    add(std::move(nameHead), 5);

    auto numberHead = rankview::makeText("No.", kHeadTextSize, engine::kWhite);
    const float numberX = panelLeft + numberHead->contentSize().width / 2 + 10;
    numberHead->setPosition(numberX, headY);
    add(std::move(numberHead), 5);

    auto scoreHead = rankview::makeText("SCORE", kHeadTextSize, engine::kWhite);
    const float scoreX = panelRight - scoreHead->contentSize().width / 2 - 10;
    scoreHead->setPosition(scoreX, headY);
    add(std::move(scoreHead), 5);

    for (int row = 1; row <= kShownRows; ++row) {
        const float y = headY - kRowHeight * row - 10;

        auto number = rankview::makeText(std::to_string(row), kRowTextSize, engine::kWhite);
        number->setPosition(numberX, y);
        rankLabels[row] = add(std::move(number), 15);

        auto name = rankview::makeText("", kRowTextSize, engine::kWhite);
        name->setOpacity(0);
        name->setPosition(nameX, y);
        nameLabels[row] = add(std::move(name), 15);

        auto score = rankview::makeText("", kRowTextSize, engine::kWhite);
        score->setOpacity(0);
        score->setPosition(scoreX, y);
        scoreLabels[row] = add(std::move(score), 15);

        auto strip = rankview::makeSquare({4.9f, 0.288f}, engine::kBlack);
        strip->setPosition(p.x, y);
        tintRowStrip(*strip, row);
        add(std::move(strip), 3);
    }

    // Footer: the player's own rank, name and best score just under the panel.
    auto footer = rankview::makeSquare({5.0f, 0.45f}, kBoardBlue);
    const float footerY = panelBottom - 0.225f * s - 5;
    footer->setPosition(p.x, footerY);
    add(std::move(footer), 1);

    auto rank = rankview::makeText("", kRowTextSize, engine::kWhite);
    rank->setPosition(numberX, footerY);
    myRankLabel = add(std::move(rank), 5);

    auto rankShade = rankview::makeSquare({0.6f, 0.37f}, engine::kBlack, 102);
    rankShade->setPosition(numberX, footerY);
    const engine::Point shadeCentre = add(std::move(rankShade), 4)->position();

    auto best = rankview::makeText(std::to_string(shared->bestScore), kRowTextSize, engine::kWhite);
    best->setPosition(scoreX, footerY);
    add(std::move(best), 5);

    auto own = rankview::makeText(shared->myName, kRowTextSize, engine::kWhite);
    own->setPosition(nameX, footerY);
    add(std::move(own), 5);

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
        SingleTon::getInstance()->PlayEffect(1);
        ChangeScene(createTitleScene, kFadeDefault);
        engine::log(kGameLogTag, "홈");
    }
    homePressed = false;
    homeButton->setColor(homeButtonColor);
}
