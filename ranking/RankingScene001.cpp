#include "ranking/RankingScene001.h"

#include "app/SceneChange.h"
#include "app/Scenes.h"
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
    if (key == engine::KeyCode::Back) changeScene(createTitleScene, kFadeDefault);
}
