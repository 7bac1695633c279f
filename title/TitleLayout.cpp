// The title screen's layout. Every position follows from the screen size, the size of
// the square tile image and the nodes placed before it, so the column of buttons keeps
// its spacing on any screen height.
#include <cstdio>
#include <string>

#include "engine/engine.h"
#include "state/SingleTon.h"
#include "title/FirstScene.h"

namespace {
// Builds the title's nodes from the top down and stores pointers to those that other code needs
// later. Each position is worked out from the screen size, the tile size or a node placed earlier,
// so the builders depend on the order in which background() calls them. Starting colours and off
// marks come from the shared SingleTon, which must already hold the saved settings. The layer owns
// the nodes; the touch handlers reach them through the stored pointers to test hits, change tints
// and switch marks.
constexpr const char* kFont = "fonts/arial.ttf";
constexpr const char* kTile = "SQ100.png";
constexpr float kButtonFontSize = 33.0f;
constexpr float kSmallFontSize = kButtonFontSize - 15.0f;

constexpr engine::Color kHeadingGrey{102, 102, 102};
constexpr engine::Color kScoreGrey{51, 51, 51};

// Ownership moves to the parent with add(), and the raw pointer returned stays valid only as long
// as the parent keeps the node.
engine::ImageNode* addImage(engine::Node& parent, const char* file, float scaleX, float scaleY,
                            engine::Color color, engine::Point position, int z) {
    auto image = engine::ImageNode::make(file);
    image->setScale(scaleX, scaleY);
    image->setColor(color);
    image->setPosition(position);
    return parent.add(std::move(image), z);
}

engine::TextLabel* addLabel(engine::Node& parent, const std::string& text, float size,
                            engine::Color color, engine::Point position, int z) {
    auto label = engine::TextLabel::make(text, kFont, size);
    label->setColor(color);
    label->setPosition(position);
    return parent.add(std::move(label), z);
}

// Pixel size of the square tile that is the face of every button.
engine::Size tileSize() { return engine::ImageNode::make(kTile)->contentSize(); }

// Scores of 1000 and more carry one thousands separator, however large they are.
std::string formatBestScore(int score) {
    // Room for any 32-bit int: at most ten digits, a sign, one separator and the closing zero.
    char text[32];
    std::snprintf(text, sizeof text, "%d", score);
    // Overwrites the plain text. 1234567 splits into 1234 and 567 and gives "1234,567"; %03d keeps
    // the zeros, so 1005 gives "1,005".
    if (score > 999) std::snprintf(text, sizeof text, "%d,%03d", score / 1000, score % 1000);
    return text;
}
}  // namespace

// Ranking is placed from Play, the sound switch from Ranking, and the music and More games buttons
// from the sound switch, so moving a call up would dereference a null pointer. The touch handlers
// use the button pointers without a null check, so every builder must have run before the first
// touch.
void FirstScene::background() {
    makeBestScore();
    makeStageButtons();
    makeRankingButton();
    makeSwitches();
    makeMusicButtons();
    makeMoreGamesButton();
}

void FirstScene::makeBestScore() {
    const engine::Size screen = contentSize();
    auto* heading = addLabel(*this, "BEST SCORE", 30.0f, kHeadingGrey,
                             {0.5f * screen.width, 0.9f * screen.height}, 10);

    const int best = SingleTon::getInstance()->bestScore;
    auto label = engine::TextLabel::make(std::to_string(best), kFont, 60.0f);
    label->setColor(kScoreGrey);
    // Positions are centres, so half the height leads to the lower edge.
    const float headingBottom = heading->position().y - heading->contentSize().height / 2;
    // Leaves 30 units between the heading's lower edge and the label's upper edge.
    label->setPosition(0.5f * screen.width, headingBottom - label->contentSize().height / 2 - 30.0f);
    // The height above was measured on the plain digits. The separator goes in afterwards and
    // plays no part in the placement.
    label->setText(formatBestScore(best));
    bestScoreLabel = add(std::move(label), 10);
}

void FirstScene::makeStageButtons() {
    const engine::Size screen = contentSize();
    const engine::Size tile = tileSize();
    const auto& palette = SingleTon::getInstance()->palette;

    // 0.65 is half of the 1.3 scale, so the lower edge of Play lies 50 units above the middle of
    // the screen. With a tile 100 units high, the centre is 115 above the middle and the edge 115
    // - 65 = 50.
    auto* play = addImage(*this, kTile, 2.9f, 1.3f, palette[1],
                          {screen.width / 2, screen.height / 2 + 0.65f * tile.height + 50.0f}, 2);
    stageButton[1] = play;
    // The icon is a sibling of the tile and not its child; the press tint is set on the tile
    // alone.
    addImage(*this, "Play.png", 0.13f, 0.13f, engine::kWhite, play->position(), 5);
}

// Ranking sits 25 units under Play, with a small bar chart left of its text.
void FirstScene::makeRankingButton() {
    const engine::Size tile = tileSize();
    const auto& palette = SingleTon::getInstance()->palette;
    const engine::ImageNode* play = stageButton[1];

    // Half of Play (0.65), half of Ranking (0.4) and the gap add up: for a 100-unit tile, 65 + 40
    // + 25 = 130 units from centre to centre.
    const engine::Point at{play->position().x,
                           play->position().y - 0.65f * tile.height - 0.4f * tile.height - 25.0f};
    auto* ranking = addImage(*this, kTile, play->scaleX(), 0.8f, palette[5], at, 2);
    ranking->setOpacity(play->opacity());
    stageButton[2] = ranking;

    addLabel(*this, "RANKING", kButtonFontSize, engine::kWhite, {at.x + 40.0f, at.y}, 5);
    // The vertical offsets give the three bars a common foot. For a 100-unit tile they are 40, 50
    // and 30 high, and -5 - 20, 0 - 25 and -10 - 15 all come to 25 below the button's centre.
    addImage(*this, kTile, 0.12f, 0.4f, engine::kWhite, {at.x - 110.0f, at.y - 5.0f}, 7);
    addImage(*this, kTile, 0.12f, 0.5f, engine::kWhite, {at.x - 90.0f, at.y}, 7);
    addImage(*this, kTile, 0.12f, 0.3f, engine::kWhite, {at.x - 70.0f, at.y - 10.0f}, 7);
}

// The sound switch: 25 units under Ranking, right of the centre line.
void FirstScene::makeSwitches() {
    const engine::Size screen = contentSize();
    const engine::Size tile = tileSize();
    auto* shared = SingleTon::getInstance();
    const engine::ImageNode* ranking = stageButton[2];

    // For a 100-unit tile this is 1.35 * 60 = 81 units right of the centre line, which puts the
    // left edge of the 120-unit switch 21 units from the line.
    const float x = screen.width / 2 + static_cast<float>(1.35 * (tile.width * 1.2f / 2));
    const float y = ranking->position().y - 0.4f * tile.height - 0.6f * tile.height - 25.0f;
    soundButton = addImage(*this, kTile, 1.2f, 1.2f, shared->palette[2], {x, y}, 3);
    soundOnIcon = addImage(*this, "soundOn.png", 0.15f, 0.15f, engine::kWhite, {x, y}, 6);
    soundOffMark = addImage(*this, "soundOff3.png", 0.15f, 0.15f, soundOnIcon->color(), {x, y}, 6);
    // The mark always exists and is hidden by opacity, so SoundTouch_End only has to switch
    // between 255 and 0.
    soundOffMark->setOpacity(shared->effectsMuted ? 255 : 0);
}

// The two track buttons share the height of the sound switch, one above the other,
// to its left.
void FirstScene::makeMusicButtons() {
    const engine::Size tile = tileSize();
    const auto& palette = SingleTon::getInstance()->palette;
    const engine::Point sound = soundButton->position();
    const float scaleX = soundButton->scaleX();
    // Each music button gets half the height of the sound switch, so the pair together is as tall
    // as the switch.
    const float scaleY = soundButton->scaleY() / 2;
    // Twice the distance of the switch from the centre line, so the music buttons mirror it: for a
    // 100-unit tile, 81 - 162 = -81.
    const float x = sound.x - static_cast<float>(1.35 * (tile.width * 1.2f));

    // 0.3 is half of this button's 0.6 scale, so the two buttons meet at the height of the
    // switch's centre. The palette entries must match those BGMTouch_End restores, or the colour
    // would change after the first touch.
    bgmButton1 = addImage(*this, kTile, scaleX, scaleY, palette[3], {x, sound.y + 0.3f * tile.height}, 3);
    bgmButton1->setOpacity(soundButton->opacity());
    const engine::Point note1{x - 35.0f, bgmButton1->position().y};
    auto* noteIcon1 = addImage(*this, "BGM001.png", 0.099f, 0.099f, soundOnIcon->color(), note1, 6);
    bgmOffMark1 = addImage(*this, "soundOff3.png", 0.09f, 0.09f, noteIcon1->color(), note1, 6);
    // Both marks start hidden because showMusicMarks only ever turns marks on.
    bgmOffMark1->setOpacity(0);
    addLabel(*this, "BGM 1", kSmallFontSize, engine::kWhite, {x + 20.0f, bgmButton1->position().y}, 6);

    bgmButton2 = addImage(*this, kTile, scaleX, scaleY, palette[10], {x, sound.y - 0.3f * tile.height}, 3);
    bgmButton2->setOpacity(soundButton->opacity());
    const engine::Point note2{x - 35.0f, bgmButton2->position().y};
    auto* noteIcon2 = addImage(*this, "BGM001.png", 0.099f, 0.099f, soundOnIcon->color(), note2, 6);
    bgmOffMark2 = addImage(*this, "soundOff3.png", 0.09f, 0.09f, noteIcon2->color(), note2, 6);
    bgmOffMark2->setOpacity(0);
    // Needs both marks to exist, so it can run no earlier than this.
    showMusicMarks();
    addLabel(*this, "BGM 2", kSmallFontSize, engine::kWhite, {x + 20.0f, bgmButton2->position().y}, 6);
}

// The off mark of every track that is not playing shows: both while the music is off.
void FirstScene::showMusicMarks() {
    const auto* shared = SingleTon::getInstance();
    if (shared->musicMuted) {
        bgmOffMark1->setOpacity(255);
        bgmOffMark2->setOpacity(255);
    } else if (shared->bgmNumber == 1) {
        // Track 1 is playing, so its own mark stays hidden as it was created. Any number other
        // than 1 goes to the branch below.
        bgmOffMark2->setOpacity(255);
    } else {
        bgmOffMark1->setOpacity(255);
    }
}

void FirstScene::makeMoreGamesButton() {
    const engine::Size tile = tileSize();
    const auto& palette = SingleTon::getInstance()->palette;
    const engine::ImageNode* play = stageButton[1];

    // For a 100-unit tile the centres are 80 + 50 = 130 units apart. Taking off half the switch
    // (60) and half this button (40) leaves a gap of 30.
    const engine::Point at{play->position().x, soundButton->position().y - 0.8f * tile.height - 50.0f};
    auto* more = addImage(*this, kTile, play->scaleX(), 0.8f, palette[4], at, 2);
    more->setOpacity(play->opacity());
    // The index must agree with kMoreGames in the touch code, which picks the action by this
    // number.
    stageButton[3] = more;
    addLabel(*this, "MORE GAMES", kButtonFontSize, engine::kWhite, at, 5);
}
