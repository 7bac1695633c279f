// The name-entry panel above the keyboard, and its OK button that asks the server
// whether the typed name is free.
#include <string>

#include "ranking/PlayerName.h"
#include "ranking/RankingLayout.h"
#include "ranking/RankingScene.h"
#include "state/NameKey.h"
#include "state/PreferenceKeys.h"
#include "state/SingleTon.h"

namespace {

// The name and its key are saved before the server hears of them (the flag that says
// "registered" only after its yes): a game killed in between still has both, and the
// same name with the same key gets the server's yes again.
void keepNameBeforeCheck(SingleTon& shared, const std::string& name) {
    if (shared.myNameKey.empty()) shared.myNameKey = makeNameKey();
    std::vector<std::pair<std::string, engine::Preferences::Value>> values{{pref::kMyName, name}};
    if (!shared.myNameKey.empty()) values.emplace_back(pref::kMyNameKey, shared.myNameKey);
    engine::preferences().setAll(values);
}

constexpr engine::Color kEntryTextColor{51, 51, 51};
constexpr engine::Color kOkColor{127, 127, 127};
constexpr engine::Color kOkPressedColor{153, 153, 153};

// Blinks for as long as the entry is shown.
engine::ActionPtr cursorBlink() {
    return engine::repeatForever(engine::sequence(engine::delay(0.5f), engine::fadeOut(0.1f),
                                                  engine::delay(0.4f), engine::fadeIn(0.1f)));
}

}  // namespace

void RankingScene::NameMake() {
    if (!SingleTon::getInstance()->myNameRegistered) keyboardMake();
    const engine::Size size = contentSize();
    warnColor = {229, 76, 76};

    auto panel = rankview::makeSquare({5.0f, 2.7f}, {204, 204, 204});
    panel->setPosition(size.width / 2, 0.7f * size.height);
    const engine::Point q = add(std::move(panel), 1)->position();
    const float s = rankview::makeSquare({1.0f, 1.0f}, engine::kWhite)->contentSize().width;

    auto prompt = rankview::makeText("Please enter your username.", 35, engine::kWhite);
    prompt->setPosition(q.x, q.y + 90);
    add(std::move(prompt), 15);

    auto box = rankview::makeSquare({4.2f, 0.6f}, engine::kWhite);
    box->setPosition(q.x, q.y + 10);
    const float boxY = add(std::move(box), 2)->position().y;
    const float boxLeft = q.x - 2.1f * s;
    const float boxRight = q.x + 2.1f * s;

    auto hint = rankview::makeText("4~12 characters", 25, warnColor);
    hint->setPosition(q.x - 112, q.y - 40);
    hintLabel = add(std::move(hint), 15);

    auto count = rankview::makeText(std::to_string(nameLength), 30, warnColor);
    count->setPosition(boxRight + 20, boxY);
    lengthLabel = add(std::move(count), 15);

    auto ok = rankview::makeSquare({1.0f, 0.6f}, kOkColor);
    ok->setPosition(q.x, q.y - 90);
    okButton = add(std::move(ok), 2);
    auto okText = rankview::makeText("OK", 30, engine::kWhite);
    okText->setPosition(okButton->position());
    add(std::move(okText), 15);

    auto bar = rankview::makeSquare({0.02f, 0.5f}, kEntryTextColor);
    bar->setPosition(boxLeft + 10, boxY);
    bar->run(cursorBlink());
    cursor = add(std::move(bar), 20);
    cursorHome = cursor->position();

    // Anchored at its left end, so the typed name grows to the right of the cursor's home.
    auto typed = rankview::makeText("", 30, kEntryTextColor);
    typed->setAnchor({0.0f, 0.5f});
    typed->setPosition(cursorHome);
    nameLabel = add(std::move(typed), 30);
}

void RankingScene::NameOKTouchBegan() {
    if (okButton->boundingBox().contains(touchBeganPos) && !okPressed) {
        okPressed = true;
        okButton->setColor(kOkPressedColor);
    }
}

void RankingScene::NameOKTouchEnd() {
    if (okButton->boundingBox().contains(touchEndedPos) && okPressed) {
        SingleTon* shared = SingleTon::getInstance();
        shared->playEffect(7);
        if (nameLength < ranking::kMinNameLength) {
            // Too short: remind the player of the rule instead of asking the server.
            hintLabel->run(engine::sequence(engine::scaleTo(0.05f, 1.2f), engine::scaleTo(0.05f, 1.0f)));
        } else {
            userScore = shared->bestScore;
            userName = nameBuffer;
            keepNameBeforeCheck(*shared, userName);
            showLoading();
            requestPending = true;
            NameCheck_HttpRequest();
        }
    }
    okButton->setColor(kOkColor);
    okPressed = false;
}
