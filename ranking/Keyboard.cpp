// The game's own on-screen keyboard: 36 character keys in four rows, shift and delete.
// Characters are typed when the finger lifts, so a press can slide to the right key.
#include <cstring>
#include <string>

#include "ranking/PlayerName.h"
#include "ranking/RankingLayout.h"
#include "ranking/RankingScene.h"
#include "state/SingleTon.h"

namespace {

// Byte 0 is a filler; bytes 1..36 are the characters of keys 1..36.
constexpr char kNormalSet[] = "11234567890qwertyuiopasdfghjklzxcvbnm";
constexpr char kShiftedSet[] = "!!@#$^*~-[]QWERTYUIOPASDFGHJKLZXCVBNM";
static_assert(sizeof(kNormalSet) == 38 && sizeof(kShiftedSet) == 38);

// The keys are the name's characters: each key types one, and each one is on a key.
constexpr bool keysTypeExactlyTheNameCharacters() {
    for (int c = 1; c < 128; ++c) {
        bool onKey = false;
        for (int n = 1; n <= 36; ++n) onKey = onKey || kNormalSet[n] == c || kShiftedSet[n] == c;
        if (onKey != ranking::isKeyboardCharacter(static_cast<char>(c))) return false;
    }
    return true;
}
static_assert(keysTypeExactlyTheNameCharacters());

constexpr engine::Color kKeyTextColor{51, 51, 51};
constexpr engine::Color kSpecialKeyDown{127, 127, 127};
constexpr engine::Color kCountOk{76, 127, 242};
constexpr int kKeyboardSound = 7;
constexpr float kPreviewLift = 75.0f;

// Centre of character key n, row by row from the top.
engine::Point keyCentre(int n, float width, float pitchX, float pitchY, float baseY) {
    const float mid = width / 2;
    if (n <= 10) return {mid + pitchX * ((n - 1) - 4.5f), baseY + pitchY};
    if (n <= 20) return {mid + pitchX * ((n - 11) - 4.5f), baseY};
    if (n <= 29) return {mid + pitchX * ((n - 20) - 5.0f), baseY - pitchY};
    return {mid + pitchX * ((n - 29) - 4.0f), baseY - 2 * pitchY};
}

std::string keyText(const char* set, int n) { return std::string(1, set[n]); }

}  // namespace

void RankingScene::keyboardMake() {
    const engine::Size size = contentSize();
    keyCount = 36;
    const float s = rankview::measureSquareSide(*this);
    const float pitchX = 0.6f * s;
    const float pitchY = 0.8f * s;
    const float baseY = size.height / 2 - 150;

    for (int n = 1; n <= keyCount; ++n) keyPos[n] = keyCentre(n, size.width, pitchX, pitchY, baseY);

    auto backdrop = rankview::makeSquare({7.0f, 3.4f}, {204, 204, 216});
    backdrop->setPosition(size.width / 2, baseY - pitchY / 2);
    add(std::move(backdrop), 1);

    keyColor = engine::kWhite;
    keyScaleX = 0.55f;
    keyScaleY = 0.65f;
    for (int n = 1; n <= keyCount; ++n) {
        auto face = rankview::makeSquare({keyScaleX, keyScaleY}, keyColor);
        face->setPosition(keyPos[n]);
        keyCap[n] = add(std::move(face), 3);
        // The hit area is one whole pitch cell, so the gaps between faces still type.
        auto hit = rankview::makeSquare({0.6f, 0.8f}, keyColor, 0);
        hit->setPosition(keyPos[n]);
        keyHitArea[n] = add(std::move(hit), 3);
    }

    auto bubble = rankview::makeSquare({keyScaleX * 1.3f, keyScaleY * 1.3f}, keyColor);
    bubble->setPosition(rankview::kOffScreen);
    auto border = rankview::makeSquare({1.06f, 1.03f}, {51, 51, 51});
    const engine::Size bubbleSize = bubble->contentSize();
    border->setPosition(bubbleSize.width / 2, bubbleSize.height / 2);
    bubble->add(std::move(border), -1);
    previewBubble = add(std::move(bubble), 30);

    auto preview = rankview::makeText("", 70, kKeyTextColor);
    preview->setPosition(previewBubble->position());
    previewLabel = add(std::move(preview), 32);

    std::memcpy(keyChars, kNormalSet, sizeof(kNormalSet));
    for (int n = 1; n <= keyCount; ++n) {
        auto label = rankview::makeText(keyText(keyChars, n), 45, kKeyTextColor);
        label->setPosition(keyCap[n]->position());
        keyLabels[n] = add(std::move(label), 15);
    }

    specialKeyColor = engine::kWhite;
    const float specialY = baseY - 2 * pitchY;
    auto makeSpecialKey = [&](float x, const char* icon) {
        auto face = rankview::makeSquare({1.3f * keyScaleX, keyScaleY}, specialKeyColor);
        face->setPosition(x, specialY);
        engine::Node* placed = add(std::move(face), 3);
        auto symbol = engine::ImageNode::make(icon);
        symbol->setScale(0.24f);
        symbol->setColor(kKeyTextColor);
        symbol->setPosition(x, specialY);
        add(std::move(symbol), 4);
        return placed;
    };
    shiftKey = makeSpecialKey(size.width / 2 - 4.5f * pitchX, "Shift002.png");
    deleteKey = makeSpecialKey(size.width / 2 + 4.5f * pitchX, "KeboardDel001.png");
}

int RankingScene::keyWithCharacter(char c) const {
    if (c == '\0') return 0;
    for (int n = 1; n <= keyCount; ++n)
        if (kNormalSet[n] == c || kShiftedSet[n] == c) return n;
    return 0;
}

// --- press and slide ----------------------------------------------------------------

void RankingScene::showKeyPreview(int key) {
    previewBubble->setPosition(keyPos[key].x, keyPos[key].y + kPreviewLift);
    previewLabel->setPosition(previewBubble->position());
    previewLabel->setText(keyText(keyChars, key));
    deleteKey->setColor(engine::kWhite);
    shiftKey->setColor(engine::kWhite);
}

void RankingScene::hideKeyPreview() {
    previewBubble->setPosition(rankview::kOffScreen);
    previewLabel->setPosition(rankview::kOffScreen);
}

void RankingScene::pressSpecialKey(engine::Node* key) {
    hideKeyPreview();
    key->setColor(kSpecialKeyDown);
}

void RankingScene::KeyBoardTouchBegan() {
    SingleTon* shared = SingleTon::getInstance();
    const engine::Point p = touchBeganPos;
    // A touch that was cancelled never reached the release that clears the preview:
    // each touch starts with nothing previewed, so it can only type a key it pressed.
    hideKeyPreview();
    previewLabel->setText("");
    for (int n = 1; n <= keyCount; ++n) {
        if (!keyHitArea[n]->boundingBox().contains(p)) continue;
        shared->playEffect(kKeyboardSound);
        showKeyPreview(n);
    }
    if (deleteKey->boundingBox().contains(p)) {
        shared->playEffect(kKeyboardSound);
        pressSpecialKey(deleteKey);
    }
    if (shiftKey->boundingBox().contains(p)) {
        shared->playEffect(kKeyboardSound);
        pressSpecialKey(shiftKey);
    }
}

void RankingScene::KeyBoardTouchMove() {
    // The preview follows the finger; between keys it stays as it was.
    const engine::Point p = touchMovedPos;
    for (int n = 1; n <= keyCount; ++n)
        if (keyHitArea[n]->boundingBox().contains(p)) showKeyPreview(n);
    if (deleteKey->boundingBox().contains(p)) pressSpecialKey(deleteKey);
    if (shiftKey->boundingBox().contains(p)) pressSpecialKey(shiftKey);
}

// --- release ------------------------------------------------------------------------

void RankingScene::typePreviewedCharacter() {
    const std::string& shown = previewLabel->text();
    // Nothing previewed (the press began away from every key): nothing to type.
    // The keyboard types no more than the longest name.
    if (shown.empty() || nameLength >= ranking::kMaxNameLength) return;
    nameBuffer[nameLength] = shown.front();
    nameBuffer[nameLength + 1] = '\0';
    ++nameLength;
    nameLabel->setText(nameBuffer);
}

void RankingScene::deleteLastCharacter() {
    if (nameLength == 0) return;
    --nameLength;
    nameBuffer[nameLength] = '\0';
    nameLabel->setText(nameBuffer);
}

void RankingScene::toggleShift() {
    shiftOn = !shiftOn;
    const char* set = shiftOn ? kShiftedSet : kNormalSet;
    std::memcpy(keyChars, set, sizeof(kNormalSet));
    for (int n = 1; n <= keyCount; ++n) keyLabels[n]->setText(keyText(keyChars, n));
}

void RankingScene::refreshLengthDisplay() {
    cursor->setPosition(cursorHome.x + nameLabel->contentSize().width, cursor->position().y);
    lengthLabel->setText(std::to_string(nameLength));
    const bool fits = nameLength >= ranking::kMinNameLength && nameLength <= ranking::kMaxNameLength;
    lengthLabel->setColor(fits ? kCountOk : warnColor);
    hintLabel->setColor(fits ? kCountOk : warnColor);
}

void RankingScene::KeyBoardTouchEnd() {
    const engine::Point p = touchEndedPos;
    // Neighbouring hit areas share their edges: a release exactly on one types once.
    for (int n = 1; n <= keyCount; ++n) {
        if (!keyHitArea[n]->boundingBox().contains(p)) continue;
        typePreviewedCharacter();
        break;
    }
    if (deleteKey->boundingBox().contains(p)) deleteLastCharacter();
    if (shiftKey->boundingBox().contains(p)) toggleShift();

    refreshLengthDisplay();
    engine::log(kGameLogTag, "글자수: %d", nameLength);

    hideKeyPreview();
    previewLabel->setText("");
    deleteKey->setColor(engine::kWhite);
    shiftKey->setColor(engine::kWhite);
}
