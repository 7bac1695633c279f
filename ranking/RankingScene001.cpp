#include "ranking/RankingScene001.h"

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

    touches.listen(this);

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

void RankingScene001::onTouchBegan(engine::Point at) {
    touchBeganPos = at;
    if (entryOpen()) {
        KeyBoardTouchBegan();
        NameOKTouchBegan();
    }
    HomeTouch();
}

void RankingScene001::onTouchMoved(engine::Point at) {
    touchMovedPos = at;
    if (entryOpen()) KeyBoardTouchMove();
}

void RankingScene001::onTouchEnded(engine::Point at) {
    touchEndedPos = at;
    if (entryOpen()) {
        KeyBoardTouchEnd();
        NameOKTouchEnd();
    }
    HomeTouch_End();
}

void RankingScene001::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Back) {
        changeScene(createTitleScene, kFadeDefault);
        return;
    }
    // Only the name entry has these keys; the board face has neither.
    if (key == engine::KeyCode::Backspace && deleteKey) touches.tapWithKey(deleteKey->position());
    if (key == engine::KeyCode::Return && okButton) touches.tapWithKey(okButton->position());
}

void RankingScene001::onTextEntered(const std::string& text) {
    for (char c : text) typeFromKeyboard(c);
}

void RankingScene001::typeFromKeyboard(char c) {
    const int key = keyWithCharacter(c);
    if (key == 0) return;
    const engine::Touch tap{kKeyTapTouchId, keyPos[key]};
    if (!touches.began(tap)) return;
    // The key's face may show the other set; the character typed is the one the
    // player typed, so shift stays as the player left it.
    if (entryOpen() && !previewLabel->text().empty()) previewLabel->setText(std::string(1, c));
    touches.ended(tap);
}
