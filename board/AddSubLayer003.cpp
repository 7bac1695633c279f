// Score and best-score labels, the merge pop-up's removal, the game-over result screen
// and the interstitial requested when the game after a game over is set up.
#include "board/AddSubLayer003.h"

#include <cstdio>

#include "board/AdmobWrapper.h"
#include "board/NodeBuild.h"
#include "proof/ProofCodec.h"
#include "state/PreferenceKeys.h"
#include "state/SingleTon.h"

namespace {
constexpr int kLabelZ = 100;
constexpr int kShadeZ = 50;

// "%d" below 1000, "%d,%03d" from 1000 on: one separator at most.
std::string scoreText(const char* prefix, int value) {
    char text[64];
    if (value >= 1000)
        std::snprintf(text, sizeof text, "%s%d,%03d", prefix, value / 1000, value % 1000);
    else
        std::snprintf(text, sizeof text, "%s%d", prefix, value);
    return text;
}

// Shrinks a node away at once and pops it up at `to` one second later.
engine::ActionPtr popOver(float startScale, engine::Point to) {
    return engine::sequence(engine::scaleTo(0.05f, startScale), engine::scaleTo(0.1f, 0.0f),
                            engine::moveTo(0.0f, to), engine::delay(0.85f), engine::scaleTo(0.1f, 1.3f),
                            engine::scaleTo(0.05f, 1.1f));
}
}  // namespace

void HelloWorld::ScoreMake() {
    const float W = contentSize().width;
    const float H = contentSize().height;
    const int best = SingleTon::getInstance()->bestScore;

    bestLabel = board::addLabel(*this, scoreText("BEST SCORE : ", best), 25, {51, 51, 51}, {W * 0.5f, H}, kLabelZ);
    bestLabel->setPosition(W * 0.5f, H - 0.6f * bestLabel->contentSize().height);

    score = 0;
    scoreLabel = board::addLabel(*this, std::to_string(score), 60, {76, 76, 76}, {W * 0.5f, H * 0.88f}, kLabelZ);
}

void HelloWorld::showScore() { scoreLabel->setText(scoreText("", score)); }

void HelloWorld::EffectScoreEnd(engine::Node* node) {
    if (!node) return;
    node->stopAllActions();
    node->removeFromParent();
}

void HelloWorld::GameOver() {
    auto* shared = SingleTon::getInstance();
    auto& prefs = engine::preferences();
    const float W = contentSize().width;
    const float H = contentSize().height;

    // One save (one sync of the file) for everything a game over changes.
    engine::Preferences::Batch oneSave(prefs);
    shared->playEffect(5);
    shared->adsDue = 1;
    prefs.setBool(pref::kAdsDue, true);
    engine::log(kGameLogTag, "게임오버!");

    dropMarker->stopAllActions();
    dropMarker->setOpacity(0);

    if (shared->bestScore <= score) {
        // The proof goes beside the score in the same save, so the two never part; a
        // game without a ticket leaves the best without one.
        shared->bestScore = score;
        shared->bestProof =
            gameTicket.empty() ? std::string() : std::to_string(score) + " " + encodeProof(gameTicket, actionLog.bytes());
        prefs.setAll({{pref::kBestScore, std::int64_t{score}}, {pref::kBestProof, shared->bestProof}});
    }

    auto* shade = board::addImage(*this, board::kSquareImage, {W / 2, H / 2}, {4.0f, 4.0f, 0, engine::kBlack}, kShadeZ);
    shade->run(engine::fadeTo(1.0f, 178));

    auto* title = board::addLabel(*this, "SCORE", 35, engine::kWhite, {W * 0.5f, 0.0f}, kLabelZ);
    title->setOpacity(0);
    const float titleH = title->contentSize().height;
    title->setPosition(W * 0.5f, shade->position().y + board::drawnHeight(*shade) / 2 - titleH / 2 - 10);
    title->run(engine::fadeIn(1.0f));

    const engine::Point underTitle{title->position().x,
                                   title->position().y - scoreLabel->contentSize().height / 2 - titleH - 20};
    scoreLabel->run(popOver(1.2f, underTitle));
    scoreLabel->setZOrder(kLabelZ);
    scoreLabel->setColor(engine::kWhite);

    const engine::Point centre = shade->position();
    homeButton->run(popOver(0.85f, {centre.x - 80, centre.y - 70}));
    homeButton->setZOrder(kLabelZ);
    regameButton->run(popOver(0.85f, {centre.x + 80, centre.y - 70}));
    regameButton->setZOrder(kLabelZ);

    for (engine::Node* gone : {static_cast<engine::Node*>(speedButton), static_cast<engine::Node*>(undoButton)})
        gone->run(engine::sequence(engine::scaleTo(0.05f, 0.85f), engine::scaleTo(0.1f, 0.0f),
                                   engine::moveTo(0.0f, kParkedPos)));
}

void HelloWorld::Admob() {
    auto* shared = SingleTon::getInstance();
    auto& prefs = engine::preferences();
    engine::Preferences::Batch oneSave(prefs);
    AdmobWrapper::getInstance()->showInterstitial();
    shared->admobCount = 0;
    prefs.setInteger(pref::kAdmobCount, 0);
    shared->adsDue = 0;
    prefs.setBool(pref::kAdsDue, false);
}
