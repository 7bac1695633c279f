// The settle step that ends every block movement: equal top pairs merge (and score),
// a settled move lets the waiting block fall, a settled fall refills the queue and ends
// the turn, and a block resting in the top row ends the game.
#include <cmath>
#include <cstdio>
#include <string>

#include "board/HelloWorld.h"
#include "board/NodeBuild.h"
#include "state/SingleTon.h"

namespace {
constexpr int kSparksZ = 150;
constexpr int kPopupZ = 201;
constexpr float kSlideSeconds = 0.3f;
}  // namespace

void HelloWorld::NumberPlus() {
    // Read the lanes from the bottom up; a lane has no gaps, so it ends at its first free cell.
    bool merged = false;
    for (int l = 1; l <= laneCount && !merged; ++l) {
        int below = 0;
        int top = 0;
        for (int row = rows() - 1; row >= 0; --row) {
            const int entry = blockInCell(cellOf(l, row));
            if (entry == 0) break;
            below = top;
            top = entry;
        }
        // One merge per step: its slide carries the one pending settle call-back.
        if (below != 0 && blockNumber[top] == blockNumber[below]) {
            mergeBlocks(top, below);
            merged = true;
        }
    }

    if (!merged && moveSettling && !dropSettling) {
        if (topRowTaken()) {
            gameOver = true;
            GameOver();
        }
        if (!gameOver) TopNumberMove();
    } else if (!merged && dropSettling) {
        TopNumberMake();
        if (!turnMerged) {
            comboCount = 0;
            comboLabel->setText("Combo 0");
            comboLabel->setOpacity(0);
        }
        if (topRowTaken()) {
            gameOver = true;
            GameOver();
        }
    }

    resetBlockLooks();
    ColorMake();
}

void HelloWorld::mergeBlocks(int top, int below) {
    SingleTon::getInstance()->playEffect(4);

    engine::Node* block = blockSprite[top];
    engine::Node* label = blockLabel[top];
    const engine::Point from = block->position();
    const engine::Point onto = blockSprite[below]->position();
    const float pulseUp = 0.03f / speedFactor;
    const float pulseDown = 0.1f / speedFactor;
    const float slide = kSlideSeconds / speedFactor;

    block->run(engine::spawn(
        engine::sequence(engine::scaleTo(pulseUp, 1.2f * blockScaleX, 1.2f * blockScaleY),
                         engine::scaleTo(pulseDown, blockScaleX, blockScaleY)),
        engine::sequence(engine::moveTo(slide, onto), engine::callBack([this] { NumberPlus(); }))));
    label->run(engine::spawn(engine::sequence(engine::scaleTo(pulseUp, 1.2f), engine::scaleTo(pulseDown, 1.0f)),
                             engine::moveTo(slide, onto)));

    const int n = ++blockNumber[top];
    blockLabel[top]->setText(std::to_string(n));

    mergeEffects({from.x, (onto.y + from.y) / 2}, n);

    blockSprite[below]->setPosition(kParkedPos);
    blockLabel[below]->setPosition(kParkedPos);

    score += static_cast<int>(std::pow(2.0, n));
    showScore();

    ++comboCount;
    turnMerged = true;
    if (comboCount > 1) comboLabel->setText("Combo " + std::to_string(comboCount));
}

void HelloWorld::mergeEffects(engine::Point at, int newNumber) {
    // Burst, sparks and pop-up keep their own pace whatever the game speed.
    burstSprite->stopAllActions();
    burstSprite->setPosition(at);
    burstSprite->run(engine::sequence(engine::fadeIn(0.0f),
                                      engine::spawn(engine::scaleTo(0.1f, 0.5f), engine::fadeOut(0.17f)),
                                      engine::scaleTo(0.0f, 0.0f)));

    engine::ParticleBurstConfig sparks;
    sparks.texture = "Star100.png";
    sparks.life = 0.1f;
    sparks.lifeVariance = 0.1f;
    sparks.speed = 300.0f;
    sparks.speedVariance = 100.0f;
    sparks.radialAccel = 80.0f;
    sparks.radialAccelVariance = 40.0f;
    sparks.tangentialAccel = 100.0f;
    sparks.tangentialAccelVariance = 60.0f;
    sparks.particleCount = 20;
    sparks.startScale = 1.2f;
    sparks.removeWhenFinished = true;
    auto burst = engine::ParticleBurst::make(sparks);
    burst->setPosition(at);
    add(std::move(burst), kSparksZ);

    char points[32];
    std::snprintf(points, sizeof points, "%0.0f", std::pow(2.0, newNumber));
    auto* popup = board::addLabel(*this, points, 45, engine::kWhite, at, kPopupZ);
    popup->setOutline({51, 51, 51}, 1);
    popup->run(engine::sequence(engine::spawn(engine::moveBy(0.4f, {0.0f, 50.0f}), engine::fadeOut(0.6f)),
                                engine::callBackWithNode([this](engine::Node* node) { EffectScoreEnd(node); })));
}
