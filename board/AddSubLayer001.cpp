// The game scene: its factory, and the routing of touches and keys to the board's handlers.
#include "board/AddSubLayer001.h"

#include "game/SceneChange.h"
#include "game/Scenes.h"

std::unique_ptr<engine::Scene> createGameScene() {
    auto scene = engine::Scene::make();
    // A layer that cannot be made leaves the scene empty rather than half-built.
    if (auto layer = engine::create<AddSubLayer001>()) scene->add(std::move(layer));
    return scene;
}

bool AddSubLayer001::setUp() {
    if (!initLayer()) return false;
    HelloWorld::setUp();

    touches.listen(this);

    engine::KeyListener keys;
    keys.onReleased = [this](engine::KeyCode key) { onKeyReleased(key); };
    engine::eventDispatcher().addKeyListener(std::move(keys), this);
    return true;
}

void AddSubLayer001::onTouchBegan(engine::Point at) {
    touchBeganPos = at;
    if (boardOpen()) {
        BlockTouch_Began();
        GameSpeedTouch();
        if (undoLeft > 0) UndoTouch_Began();
    }
    // Restart and home work even on a busy or finished board.
    RegameTouch();
    HomeTouch();
}

void AddSubLayer001::onTouchMoved(engine::Point at) {
    touchMovedPos = at;
    if (boardOpen()) BlockTouch_Move();
}

void AddSubLayer001::onTouchEnded(engine::Point at) {
    touchEndedPos = at;
    // Read once: a drop or move that closes the board still lets speed and undo see this end.
    if (boardOpen()) {
        BlockTouch_End();
        GameSpeedTouch_End();
        if (undoLeft > 0) UndoTouch_End();
    }
    RegameTouch_End();
    HomeTouch_End();
    for (int l = 1; l <= laneCount; ++l) columnPressed[l] = false;
    dropBarPressed = false;
}

engine::Node* AddSubLayer001::buttonOfKey(engine::KeyCode key) const {
    switch (key) {
        case engine::KeyCode::Digit1: return columnZone[1];
        case engine::KeyCode::Digit2: return columnZone[2];
        case engine::KeyCode::Digit3: return columnZone[3];
        case engine::KeyCode::Space: return dropBar;
        case engine::KeyCode::U: return undoButton;
        case engine::KeyCode::S: return speedButton;
        case engine::KeyCode::R: return regameButton;
        default: return nullptr;
    }
}

void AddSubLayer001::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Back) {
        abandonTurn();
        changeScene(createTitleScene, kFadeDefault);
        return;
    }
    // Through the touch routing, so the key is held to the same rules as the tap.
    if (engine::Node* button = buttonOfKey(key)) touches.tapWithKey(button->position());
}
