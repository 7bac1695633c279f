// The title layer's set-up, its touch routing and its back key, and the title scene.
#include "title/FirstScene.h"

#include "engine/engine.h"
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

    touches.listen(this);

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

void FirstScene::onTouchBegan(engine::Point at) {
    touchBeganPos = at;
    SoundTouch_Began();
    BGMTouch_Began();
    StageTouch_Began();
}

void FirstScene::onTouchEnded(engine::Point at) {
    touchEndedPos = at;
    SoundTouch_End();
    BGMTouch_End();
    StageTouch_End();
}

// Back on the title closes the app; Return is a tap on Play.
void FirstScene::onKeyReleased(engine::KeyCode key) {
    if (key == engine::KeyCode::Back) {
        engine::director().end();
        return;
    }
    if (key == engine::KeyCode::Return && stageButton[1]) touches.tapWithKey(stageButton[1]->position());
}
