#include "ranking/RankingScene001.h"

#include "game/KeyTap.h"
#include "game/SceneChange.h"
#include "game/Scenes.h"
#include "state/SingleTon.h"

std::unique_ptr<engine::Scene> createRankingScene() {
    auto scene = engine::Scene::make();
    if (auto layer = engine::create<RankingScene001>()) scene->add(std::move(layer));
    return scene;
}

bool RankingScene001::setUp() {
    if (!initLayer()) return false;
    // A layer that could not build its face must not take touches that would reach it.
    if (!RankingScene::setUp()) return false;

    engine::TouchListener touches;
    touches.swallow = false;
    touches.onBegan = [this](const engine::Touch& t) { return onTouchBegan(t); };
    touches.onMoved = [this](const engine::Touch& t) { onTouchMoved(t); };
    touches.onEnded = [this](const engine::Touch& t) { onTouchEnded(t); };
    touches.onCancelled = [this](const engine::Touch& t) { onTouchCancelled(t); };
    engine::eventDispatcher().addTouchListener(std::move(touches), 1, this);

    activeTouchId = -1;

    engine::KeyListener keys;
    keys.onReleased = [this](engine::KeyCode key) { onKeyReleased(key); };
    engine::eventDispatcher().addKeyListener(std::move(keys), this);

    engine::TextListener text;
    text.onTextEntered = [this](const std::string& typed) { onTextEntered(typed); };
    engine::eventDispatcher().addTextListener(std::move(text), this);
    return true;
}

bool RankingScene001::entryOpen() const {
    return !SingleTon::getInstance()->myNameRegistered && !requestPending;
}

bool RankingScene001::onTouchBegan(const engine::Touch& touch) {
    // One finger at a time: a second one is not claimed and never heard from again.
    if (activeTouchId >= 0) return false;
    activeTouchId = touch.id;
    touchBeganPos = touch.location;
    if (entryOpen()) {
        KeyBoardTouchBegan();
        NameOKTouchBegan();
    }
    HomeTouch();
    return true;
}

void RankingScene001::onTouchMoved(const engine::Touch& touch) {
    if (touch.id != activeTouchId) return;
    touchMovedPos = touch.location;
    if (entryOpen()) KeyBoardTouchMove();
}

void RankingScene001::onTouchEnded(const engine::Touch& touch) {
    if (touch.id != activeTouchId) return;
    activeTouchId = -1;
    touchEndedPos = touch.location;
    if (entryOpen()) {
        KeyBoardTouchEnd();
        NameOKTouchEnd();
    }
    HomeTouch_End();
}

void RankingScene001::onTouchCancelled(const engine::Touch& touch) {
    if (touch.id == activeTouchId) activeTouchId = -1;
}

void RankingScene001::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Back) {
        changeScene(createTitleScene, kFadeDefault);
        return;
    }
    // Only the name entry has these keys; the board face has neither.
    if (key == engine::KeyCode::Backspace && deleteKey) tapWithKeyAt(deleteKey->position());
    if (key == engine::KeyCode::Return && okButton) tapWithKeyAt(okButton->position());
}

void RankingScene001::onTextEntered(const std::string& text) {
    for (char c : text) typeFromKeyboard(c);
}

void RankingScene001::tapWithKeyAt(engine::Point at) {
    tapWithKey(at, [this](const engine::Touch& t) { return onTouchBegan(t); },
               [this](const engine::Touch& t) { onTouchEnded(t); });
}

void RankingScene001::typeFromKeyboard(char c) {
    const int key = keyWithCharacter(c);
    if (key == 0) return;
    const engine::Touch tap{kKeyTapTouchId, keyPos[key]};
    if (!onTouchBegan(tap)) return;
    // The key's face may show the other set; the character typed is the one the
    // player typed, so shift stays as the player left it.
    if (entryOpen() && !previewLabel->text().empty()) previewLabel->setText(std::string(1, c));
    onTouchEnded(tap);
}
