// The title layer's set-up, its touch routing and its back key, and the title scene.
#include "title/FirstScene.h"

#include "engine/engine.h"
#include "game/KeyTap.h"
#include "game/Scenes.h"
#include "state/SingleTon.h"

namespace {
constexpr engine::Color kLayerWhite{255, 255, 255};
constexpr engine::Color kTitleGrey{76, 76, 76};
constexpr float kTitleFontSize = 30.0f;
constexpr int kTitleZ = 12;
}  // namespace

std::unique_ptr<engine::Scene> createTitleScene() {
    auto scene = engine::Scene::make();
    if (auto layer = engine::create<FirstScene>()) scene->add(std::move(layer));
    return scene;
}

FirstScene::~FirstScene() = default;

bool FirstScene::setUp() {
    if (!initColorLayer(kLayerWhite, 255)) return false;
    registerListeners();
    makeTitleLabel();
    stageCount = SingleTon::getInstance()->titleButtonCount;
    background();
    return true;
}

void FirstScene::registerListeners() {
    auto& events = engine::eventDispatcher();

    engine::TouchListener touches;
    touches.onBegan = [this](const engine::Touch& t) { return onTouchBegan(t); };
    touches.onMoved = [this](const engine::Touch& t) { onTouchMoved(t); };
    touches.onEnded = [this](const engine::Touch& t) { onTouchEnded(t); };
    touches.onCancelled = [this](const engine::Touch& t) { onTouchCancelled(t); };
    touches.swallow = false;
    events.addTouchListener(std::move(touches), 1, this);
    activeTouchId = -1;

    engine::KeyListener keys;
    keys.onReleased = [this](engine::KeyCode key) { onKeyReleased(key); };
    events.addKeyListener(std::move(keys), this);
}

// "< Quarvo >" in the top-left corner: top edge on the screen's top, 5 units from the left.
void FirstScene::makeTitleLabel() {
    auto label = engine::TextLabel::make("< Quarvo >", "fonts/arial.ttf", kTitleFontSize);
    label->setColor(kTitleGrey);
    const engine::Size text = label->contentSize();
    const float screenHeight = contentSize().height;
    label->setPosition(text.width / 2 + 5, screenHeight - text.height / 2);
    titleLabel = add(std::move(label), kTitleZ);
}

// One finger owns the screen from its begin to its end; every other finger is refused.
bool FirstScene::onTouchBegan(const engine::Touch& touch) {
    if (activeTouchId >= 0) return false;
    activeTouchId = touch.id;
    touchBeganPos = touch.location;
    SoundTouch_Began();
    BGMTouch_Began();
    StageTouch_Began();
    return true;
}

void FirstScene::onTouchMoved(const engine::Touch& touch) {
    if (touch.id == activeTouchId) touchMovedPos = touch.location;
}

void FirstScene::onTouchEnded(const engine::Touch& touch) {
    if (touch.id != activeTouchId) return;
    activeTouchId = -1;
    touchEndedPos = touch.location;
    SoundTouch_End();
    BGMTouch_End();
    StageTouch_End();
}

// A cancel only frees the screen: what the touch pressed stays pressed, so the next
// touch that ends on that button still fires it.
void FirstScene::onTouchCancelled(const engine::Touch& touch) {
    if (touch.id == activeTouchId) activeTouchId = -1;
}

// Back on the title closes the app; Return is a tap on Play.
void FirstScene::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Back) {
        engine::director().end();
        return;
    }
    if (key == engine::KeyCode::Return && stageButton[1])
        tapWithKey(stageButton[1]->position(), [this](const engine::Touch& t) { return onTouchBegan(t); },
                   [this](const engine::Touch& t) { onTouchEnded(t); });
}
