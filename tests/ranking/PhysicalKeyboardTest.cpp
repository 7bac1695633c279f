// A physical keyboard on the name entry: a typed character acts as the release on the
// on-screen key that has it (in either character set, without touching shift),
// Backspace as the delete key and Return as OK, with the same limits, count, colours,
// log lines and sound; characters the on-screen keyboard lacks are ignored.
#include <string>
#include <vector>

#include "RankingFixture.h"

namespace {

class TypingKeyboard : public RankingFixture {
protected:
    void type(const std::string& text) { engine::eventDispatcher().textEntered(text); }
    void press(engine::KeyCode key) { engine::eventDispatcher().keyReleased(key); }
    int keySounds() { return effectPlays(kKeySound); }
    std::vector<std::string> countLines() const {
        std::vector<std::string> lines;
        for (const auto& line : engine::logLines())
            if (line.text.rfind("글자수: ", 0) == 0) lines.push_back(line.text);
        return lines;
    }
};

struct TypedCase {
    const char* label;
    const char* typed;  // as the keyboard sends it, in one piece or several
    const char* name;   // what the entry holds afterwards
    int sounds;         // key sounds: one per character the on-screen keyboard has
};

class TypedText : public TypingKeyboard, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedText, TypesLikeTheOnScreenKeys) {
    const TypedCase& c = GetParam();
    RankingScene001* entry = openRanking();
    audioCalls().clear();
    engine::clearLog();
    const float cursorHome = entry->cursorHome.x;
    type(c.typed);

    const std::string name = c.name;
    EXPECT_EQ(typedName(), name);
    EXPECT_EQ(entry->nameLength, static_cast<int>(name.size()));
    EXPECT_EQ(entry->lengthLabel->text(), std::to_string(name.size()));
    const bool fits = name.size() >= 4;
    EXPECT_EQ(entry->lengthLabel->color(), fits ? kCountBlue : kCountRed);
    EXPECT_EQ(entry->hintLabel->color(), fits ? kCountBlue : kCountRed);
    EXPECT_EQ(entry->cursor->position().x, cursorHome + entry->nameLabel->contentSize().width);
    EXPECT_EQ(keySounds(), c.sounds);
    // One count line per character the keyboard has, as one per key release.
    EXPECT_EQ(static_cast<int>(countLines().size()), c.sounds);
    if (!countLines().empty()) {
        EXPECT_EQ(countLines().back(), "글자수: " + std::to_string(name.size()));
    }
    // Shift stays as it was and the preview is gone.
    EXPECT_FALSE(entry->shiftOn);
    EXPECT_EQ(entry->keyLabels[1]->text(), "1");
    EXPECT_EQ(entry->previewBubble->position(), (engine::Point{-1000, -1000}));
}

INSTANTIATE_TEST_SUITE_P(
    Typing, TypedText,
    ::testing::Values(TypedCase{"LowerCase", "kim", "kim", 3},
                      TypedCase{"BothCasesDigitsAndSymbols", "Kim#1[x]", "Kim#1[x]", 8},
                      TypedCase{"EverySymbolKey", "!@#$^*~-[]", "!@#$^*~-[]", 10},
                      TypedCase{"BlanksAndOtherSymbolsAreIgnored", "a b&c=d+e%f/g_", "abcdefg", 7},
                      TypedCase{"NonAsciiIsIgnored", "\xC3\xA9\xEA\xB9\x80z", "z", 1},
                      TypedCase{"StopsAtTwelve", "abcdefghijklmn", "abcdefghijkl", 14}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TypingKeyboard, PiecesTypedOneAfterAnotherAddUp) {
    openRanking();
    for (const char* piece : {"Ki", "m", "#", "1"}) type(piece);
    EXPECT_EQ(typedName(), "Kim#1");
    // The on-screen keys go on from there.
    tapKey('q');
    EXPECT_EQ(typedName(), "Kim#1q");
}

TEST_F(TypingKeyboard, TypingKeepsTheShiftedSetWhenItIsOn) {
    RankingScene001* entry = openRanking();
    tapShift();
    type("a1");
    EXPECT_EQ(typedName(), "a1");
    EXPECT_TRUE(entry->shiftOn);
    EXPECT_EQ(entry->keyLabels[1]->text(), "!");
    tapKey('Q');
    EXPECT_EQ(typedName(), "a1Q");
}

TEST_F(TypingKeyboard, BackspaceIsTheDeleteKey) {
    RankingScene001* entry = openRanking();
    type("abcd");
    audioCalls().clear();
    engine::clearLog();
    press(engine::KeyCode::Backspace);
    EXPECT_EQ(typedName(), "abc");
    EXPECT_EQ(entry->lengthLabel->text(), "3");
    EXPECT_EQ(entry->lengthLabel->color(), kCountRed);
    EXPECT_EQ(keySounds(), 1);
    EXPECT_EQ(countLines(), std::vector<std::string>{"글자수: 3"});
    for (int i = 0; i < 4; ++i) press(engine::KeyCode::Backspace);
    EXPECT_EQ(typedName(), "");
    EXPECT_EQ(entry->nameLength, 0);
    EXPECT_EQ(entry->lengthLabel->text(), "0");
    EXPECT_EQ(countLines().back(), "글자수: 0");
    EXPECT_EQ(entry->deleteKey->color(), engine::kWhite);
}

TEST_F(TypingKeyboard, ReturnIsOk) {
    RankingScene001* entry = openRanking();
    rememberBestScore(0);
    server().reply(kNameCheckScript, "fail");
    type("abc");
    audioCalls().clear();
    press(engine::KeyCode::Return);
    // Three characters: only the hint pulses, nothing is sent.
    EXPECT_EQ(keySounds(), 1);
    EXPECT_GT(entry->hintLabel->runningActionCount(), 0u);
    EXPECT_FALSE(entry->requestPending);
    type("d");
    press(engine::KeyCode::Return);
    EXPECT_TRUE(entry->requestPending);
    EXPECT_TRUE(loadingShown());
    EXPECT_EQ(entry->okButton->color(), (engine::Color{127, 127, 127}));
    ASSERT_TRUE(settle());
    auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].body, "UserName=abcd&UserScore=0");
    EXPECT_EQ(ui().messageBoxes().size(), 1u);
}

TEST_F(TypingKeyboard, KeysWaitWhileTheEntryIsLockedOrAFingerIsDown) {
    RankingScene001* entry = openRanking();
    server().hold(kNameCheckScript);
    // A finger resting on the q key owns the keyboard: typing and keys are refused,
    // as a tap would be, and the finger's own key is typed when it lifts.
    const engine::Point q = keyPoint('q');
    down(q.x, q.y, 4);
    type("abcd");
    press(engine::KeyCode::Backspace);
    press(engine::KeyCode::Return);
    EXPECT_EQ(typedName(), "");
    EXPECT_FALSE(entry->requestPending);
    up(q.x, q.y, 4);
    EXPECT_EQ(typedName(), "q");

    // While the name check is out, nothing types.
    type("wer");
    press(engine::KeyCode::Return);
    ASSERT_TRUE(entry->requestPending);
    type("zz");
    press(engine::KeyCode::Backspace);
    EXPECT_EQ(typedName(), "qwer");
    EXPECT_EQ(engine::httpClient().pending(), 1u) << "one name check, not a second";
    server().releaseHeld();
}

TEST_F(TypingKeyboard, TheBoardFaceTakesNoTyping) {
    rememberRegistration("kim1", 5);
    server().reply(kLoadScript, "kim1 5\n1");
    RankingScene001* board = openRanking();
    ASSERT_TRUE(settle());
    audioCalls().clear();
    type("abcd");
    press(engine::KeyCode::Backspace);
    press(engine::KeyCode::Return);
    EXPECT_EQ(ranking(), board);
    EXPECT_EQ(keySounds(), 0);
    EXPECT_EQ(board->nameLabels[1]->text(), "kim1");
    // The back key still leaves.
    back();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ranking(), nullptr);
}

}  // namespace
