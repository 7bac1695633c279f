// The option bar: home in the top-left corner; restart, speed and undo down the
// top-right corner. Each button is pressed on touch begin and acts on touch end.
#include "board/AddSubLayer002.h"

#include <string>

#include "board/NodeBuild.h"
#include "game/SceneChange.h"
#include "game/Scenes.h"
#include "state/SingleTon.h"

namespace {
// OptionMake copies this into homeButtonColor and optionButtonColor, and release puts those back
// after a press, so the resting colour is set in one place.
constexpr engine::Color kButtonGrey{127, 127, 127};
constexpr engine::Color kPressedTint{204, 204, 204};
constexpr float kButtonScale = 0.76f;
// Both speeds are compared with ==, which is reliable here because 1.5 and 1.0 are exact in a
// float. A value such as 1.1f has no exact form and would match only if it came from the same
// constant.
constexpr float kFastSpeed = 1.5f;
constexpr float kNormalSpeed = 1.0f;

// Adds an image as a child in the button's own unscaled coordinates.
engine::ImageNode* addChildImage(engine::Node& button, const char* file, engine::Point at, float scale, int z) {
    return board::addImage(button, file, at, {scale, scale, 255, engine::kWhite}, z);
}

// A small caption in the button's top-left corner, 2 units inside.
void addCaption(engine::Node& button, const char* text) {
    auto* caption = board::addLabel(button, text, 19, engine::kWhite, {0.0f, 0.0f}, 20);
    // The size depends on the text, so the label is made at the origin first and moved once it can
    // be measured. Half its own size is added because the position is its centre.
    const engine::Size t = caption->contentSize();
    caption->setPosition(t.width / 2 + 2, button.contentSize().height - t.height / 2 - 2);
}

// Every button has an offset shadow behind its face and a highlight in its top-right corner.
void decorate(engine::Node& button) {
    const engine::Size s = button.contentSize();
    board::addImage(button, board::kSquareImage, {s.width / 2 - 5, s.height / 2 - 5},
                    {1.0f, 1.0f, 255, {153, 153, 153}}, -1);
    auto light = engine::ImageNode::make("SQLight001.png");
    // contentSize ignores the scale, so the 0.35 is applied again in the position below. A
    // highlight 100 wide is drawn 35 wide, and its centre sits 17.5 + 4 = 21.5 from the right
    // edge, which leaves a gap of 4. Change the scale and both factors in the position together.
    const engine::Size l = light->contentSize();
    light->setScale(0.35f);
    light->setOpacity(76);
    light->setPosition(s.width - l.width * 0.35f / 2 - 4, s.height - l.height * 0.35f / 2 - 4);
    button.add(std::move(light), 10);
}

// The text names the mode rather than the factor: 1.5 shows as "x2", and any other value shows as
// "x1".
const char* SpeedText(float factor) { return factor == kFastSpeed ? "x2" : "x1"; }

// press: the button darkens while the touch that began on it is down.
void press(engine::ImageNode* button, bool& pressed, engine::Point began) {
    if (button->boundingBox().contains(began) && !pressed) {
        pressed = true;
        button->setColor(kPressedTint);
    }
}

// release: true when the touch that pressed the button also ends on it.
bool release(engine::ImageNode* button, bool& pressed, engine::Point ended, engine::Color normal) {
    // The flag is read before it is cleared. Clearing and recolouring happen whether or not the
    // button fires, so sliding off before lifting cancels the press and leaves the button ready
    // for the next one.
    const bool fires = button->boundingBox().contains(ended) && pressed;
    pressed = false;
    button->setColor(normal);
    return fires;
}
}  // namespace

// Build order matters: restart takes its height from home, speed hangs below restart, and undo
// below speed. The size measured on home serves all four, since they share one image. undoLeft
// must already be set, because the undo label prints it.
void HelloWorld::OptionMake() {
    const float W = contentSize().width;
    const float H = contentSize().height;
    homeButtonColor = kButtonGrey;
    optionButtonColor = kButtonGrey;

    homeButton = board::addImage(*this, board::kSquareImage, {0.0f, 0.0f},
                                 {kButtonScale, kButtonScale, 255, homeButtonColor}, 3);
    const engine::Size s = homeButton->contentSize();
    homeButton->setPosition(s.width * kButtonScale / 2 + 10, H - s.height * kButtonScale / 2 - 10);
    addChildImage(*homeButton, "Arrow03.png", {s.width / 2 - 5, s.height / 2}, 0.14f, 20)->setRotation(180.0f);
    decorate(*homeButton);

    regameButton = board::addImage(*this, board::kSquareImage, {0.0f, 0.0f},
                                   {homeButton->scaleX(), homeButton->scaleY(), homeButton->opacity(), optionButtonColor}, 3);
    regameButton->setPosition(W - s.width * kButtonScale / 2 - 10, homeButton->position().y);
    addChildImage(*regameButton, "ReGame005.png", {s.width / 2, s.height / 2 + 3}, 0.59f, 20);
    decorate(*regameButton);

    // The speed is kept in the shared object, so a restarted game opens at the speed last chosen.
    speedFactor = SingleTon::getInstance()->gameSpeed;

    // One drawn button height plus a gap of 20: with an image 100 high, 76 + 20 puts the centres
    // 96 apart.
    const engine::Point speedAt{regameButton->position().x,
                                regameButton->position().y - s.height * regameButton->scaleY() - 20};
    speedButton = board::addImage(*this, board::kSquareImage, speedAt,
                                  {homeButton->scaleX(), homeButton->scaleY(), 255, optionButtonColor}, 10);
    speedLabel = board::addLabel(*speedButton, SpeedText(speedFactor), 45, engine::kWhite,
                                 {s.width / 2 - 20, s.height / 2}, 15);
    addCaption(*speedButton, "SPEED");
    board::addImage(*speedButton, "Play.png", {s.width / 2 + 23, s.height / 2}, {0.04f, 0.1f, 255, engine::kWhite}, 10);
    board::addImage(*speedButton, "Play.png", {s.width / 2 + 33, s.height / 2}, {0.04f, 0.1f, 255, engine::kWhite}, 9);
    decorate(*speedButton);

    const engine::Point undoAt{speedButton->position().x,
                               speedButton->position().y - s.height * speedButton->scaleY() - 20};
    undoButton = board::addImage(*this, board::kSquareImage, undoAt,
                                 {regameButton->scaleX(), regameButton->scaleY(), 255, optionButtonColor}, 9);
    undoIcon = addChildImage(*undoButton, "Undo003.png", {s.width / 2, s.height / 2}, 0.16f, 10);
    undoLabel = board::addLabel(*undoButton, "x" + std::to_string(undoLeft), 35, engine::kWhite,
                                {s.width / 2, s.height / 2 - 15}, 20);
    addCaption(*undoButton, "UNDO");
    decorate(*undoButton);
}

void HelloWorld::RegameTouch() { press(regameButton, regamePressed, touchBeganPos); }
void HelloWorld::HomeTouch() { press(homeButton, homePressed, touchBeganPos); }
void HelloWorld::GameSpeedTouch() { press(speedButton, speedPressed, touchBeganPos); }

// Only a completed tap gets past the release check; the turn is then abandoned before the scene
// changes, as on the home button and the Back key.
void HelloWorld::RegameTouch_End() {
    if (!release(regameButton, regamePressed, touchEndedPos, optionButtonColor)) return;
    SingleTon::getInstance()->playEffect(6);
    abandonTurn();
    changeScene(createGameScene, kFadeDefault);
    engine::log(kGameLogTag, "다시시작");
}

void HelloWorld::HomeTouch_End() {
    if (!release(homeButton, homePressed, touchEndedPos, homeButtonColor)) return;
    SingleTon::getInstance()->playEffect(1);
    abandonTurn();
    changeScene(createTitleScene, kFadeDefault);
    engine::log(kGameLogTag, "홈");
}

void HelloWorld::GameSpeedTouch_End() {
    if (!release(speedButton, speedPressed, touchEndedPos, optionButtonColor)) return;
    auto* shared = SingleTon::getInstance();
    shared->playEffect(6);
    // A speed that is neither constant is left as it is.
    if (shared->gameSpeed == kNormalSpeed) {
        shared->gameSpeed = kFastSpeed;
    } else if (shared->gameSpeed == kFastSpeed) {
        shared->gameSpeed = kNormalSpeed;
    }
    speedLabel->setText(SpeedText(shared->gameSpeed));
    speedFactor = shared->gameSpeed;
    // Logged only once the tap has fired, so a cancelled press leaves no entry. Undo appends to
    // the same log, and GameOver encodes its bytes into the proof of a best score, so entries must
    // stay in the order of play.
    actionLog.append(proof::speedAction());
}
