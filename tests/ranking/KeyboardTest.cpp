// Typing a name on the ranking screen's own keyboard.
#include <string>
#include <vector>

#include "RankingFixture.h"

namespace {

using Keyboard = RankingFixture;


// A press only previews the key: sound, label and bubble come with the down, while the name
// changes with the up. The stages are checked one by one, so a keyboard that typed on the press
// would fail at the first empty-name check.
TEST_F(Keyboard, KeyTypesOnReleaseNotOnPress) {
    RankingScene001* entry = openRanking();
    // Cleared after the screen has opened, so that the count of 1 below belongs to this press
    // alone.
    audioCalls().clear();
    const engine::Point q = keyPoint('q');
    down(q.x, q.y);
    EXPECT_EQ(typedName(), "");
    EXPECT_EQ(entry->previewLabel->text(), "q");
    EXPECT_EQ(effectPlays(kKeySound), 1);
    EXPECT_GT(entry->previewBubble->position().y, q.y);

    const float cursorBefore = entry->cursor->position().x;
    up(q.x, q.y);
    EXPECT_EQ(typedName(), "q");
    EXPECT_EQ(entry->nameLength, 1);
    EXPECT_EQ(entry->lengthLabel->text(), "1");
    EXPECT_EQ(entry->lengthLabel->color(), kCountRed);
    // The cursor stands at its home position plus the width of the typed text. That equals
    // cursorBefore plus the width only because the name was still empty when cursorBefore was
    // read.
    EXPECT_EQ(entry->cursor->position().x, cursorBefore + entry->nameLabel->contentSize().width);
    // Needed beside the equality above, which would also hold if the label had no width and the
    // cursor never moved.
    EXPECT_GT(entry->cursor->position().x, cursorBefore);
    // The preview goes away with the finger.
    EXPECT_EQ(entry->previewBubble->position(), (engine::Point{-1000, -1000}));
}

// tapKey finds a key by the label it shows at that moment, so 'Q' or '!' can be tapped only after
// shift has relabelled the keys, and '1' and 'q' only after the second shift has put the normal
// set back.
TEST_F(Keyboard, ShiftSwapsTheCharacterSetUntilPressedAgain) {
    RankingScene001* entry = openRanking();
    tapShift();
    EXPECT_TRUE(entry->shiftOn);
    tapKey('Q');
    tapKey('W');
    EXPECT_EQ(typedName(), "QW");
    const std::string symbols = "!@#$^*~-[]";
    // Key labels count from 1 and the string from 0: key 1 shows '!' and key 10 shows ']'.
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(entry->keyLabels[n]->text(), symbols.substr(n - 1, 1));
    tapKey('!');
    tapKey(']');
    tapShift();
    EXPECT_FALSE(entry->shiftOn);
    tapKey('1');
    tapKey('q');
    EXPECT_EQ(typedName(), "QW!]1q");
    // keyShowing gives 0 when no label has the character, so the symbols are gone from the keys
    // and not just unused.
    EXPECT_EQ(keyShowing('!'), 0);
}

// Thirteen taps for twelve places: the last one must change neither the label, the length nor the
// buffer. Twelve itself still counts as a good length, hence the blue.
TEST_F(Keyboard, NamesStopAtTwelveCharacters) {
    RankingScene001* entry = openRanking();
    for (int n = 0; n < 13; ++n) tapKey('a');
    EXPECT_EQ(typedName(), std::string(12, 'a'));
    EXPECT_EQ(entry->nameLength, 12);
    EXPECT_EQ(entry->lengthLabel->text(), "12");
    EXPECT_EQ(entry->lengthLabel->color(), kCountBlue);
    // The buffer is held apart from the label, so it is compared on its own; a thirteenth
    // character kept in just one of them would show up here.
    EXPECT_EQ(std::string(entry->nameBuffer), std::string(12, 'a'));
}

TEST_F(Keyboard, DeleteRemovesTheLastCharacterAndNothingMore) {
    RankingScene001* entry = openRanking();
    // Delete on an empty name must leave the length at 0 and not take it to -1.
    tapDelete();
    EXPECT_EQ(entry->nameLength, 0);
    EXPECT_EQ(entry->lengthLabel->text(), "0");
    typeName("ab");
    tapDelete();
    EXPECT_EQ(typedName(), "a");
    tapDelete();
    // One delete more than there are characters: "ab" becomes "a", then "", and this one finds
    // nothing to remove.
    tapDelete();
    EXPECT_EQ(typedName(), "");
    EXPECT_EQ(entry->nameLength, 0);
    EXPECT_EQ(entry->cursor->position().x, entry->cursorHome.x);
    // Typing after the surplus delete shows that the next character still lands at the start of
    // the name.
    typeName("z");
    EXPECT_EQ(typedName(), "z");
}

TEST_F(Keyboard, CountIsBlueFromFourToTwelveAndRedOtherwise) {
    RankingScene001* entry = openRanking();
    struct Step {
        char key;  // '<' deletes
        int length;
        engine::Color color;
    };
    // The walk crosses the border between 3 and 4 in both directions: up at 'd', down at the
    // second '<' and up again at 'f'. A colour set only while typing, and not while deleting,
    // would fail at the second '<'. The names run a, ab, abc, abcd, abcde, abcd, abc, abcf.
    const std::vector<Step> steps = {
        {'a', 1, kCountRed},  {'b', 2, kCountRed},  {'c', 3, kCountRed},  {'d', 4, kCountBlue},
        {'e', 5, kCountBlue}, {'<', 4, kCountBlue}, {'<', 3, kCountRed},  {'f', 4, kCountBlue},
    };
    for (const Step& step : steps) {
        if (step.key == '<')
            tapDelete();
        else
            tapKey(step.key);
        // Adds the current name to a failure message, since the same three checks run for all
        // steps.
        SCOPED_TRACE(typedName());
        EXPECT_EQ(entry->lengthLabel->text(), std::to_string(step.length));
        EXPECT_EQ(entry->lengthLabel->color(), step.color);
        // The hint takes the same colour as the count, so both must change in the same step.
        EXPECT_EQ(entry->hintLabel->color(), step.color);
    }
}

struct SlideCase {
    const char* label;
    char from;       // key where the finger goes down, 0: off the keyboard
    char over;       // key it slides over, 0: none
    char liftOn;     // key where it lifts, 0: off the keyboard
    // The whole name after the touch, empty if nothing is typed; the expected length and count are
    // worked out from it.
    const char* typed;
};

class KeySlides : public RankingFixture, public ::testing::WithParamInterface<SlideCase> {};

// One touch goes down, may pass over a key, and lifts. AcrossRows presses 'q', slides over 'a' and
// lifts on 'z', which must give "z" alone: neither the first key nor the one passed over is typed.
TEST_P(KeySlides, TypeTheKeyUnderTheLiftingFinger) {
    const SlideCase& c = GetParam();
    RankingScene001* entry = openRanking();
    // A point below the keys, used for a finger that starts or lifts off the keyboard.
    const engine::Point away{entry->contentSize().width / 2, 40};
    const engine::Point start = c.from ? keyPoint(c.from) : away;
    down(start.x, start.y);
    if (c.over) {
        const engine::Point p = keyPoint(c.over);
        move(p.x, p.y);
    }
    const engine::Point end = c.liftOn ? keyPoint(c.liftOn) : away;
    // The finger has to move to the end point before it lifts, because a key is picked by a press
    // or a slide. A lift on a key without this move types nothing, as
    // ReleaseOnAKeyWithNothingPreviewedTypesNothing checks.
    move(end.x, end.y);
    up(end.x, end.y);
    EXPECT_EQ(typedName(), c.typed);
    EXPECT_EQ(entry->nameLength, static_cast<int>(std::string(c.typed).size()));
    EXPECT_EQ(entry->lengthLabel->text(), std::to_string(std::string(c.typed).size()));
    // The bubble must be parked off the screen even when the finger lifts off the keyboard and
    // nothing is typed.
    EXPECT_EQ(entry->previewBubble->position(), (engine::Point{-1000, -1000}));
}

INSTANTIATE_TEST_SUITE_P(
    Slides, KeySlides,
    ::testing::Values(SlideCase{"SameKey", 'q', 0, 'q', "q"}, SlideCase{"ToNeighbour", 'q', 0, 'w', "w"},
                      SlideCase{"AcrossRows", 'q', 'a', 'z', "z"},
                      SlideCase{"OffTheKeyboard", 'q', 'w', 0, ""},
                      SlideCase{"FromOutsideOntoAKey", 0, 'm', 'm', "m"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Keyboard, ReleaseOnAKeyWithNothingPreviewedTypesNothing) {
    RankingScene001* entry = openRanking();
    const engine::Point k = keyPoint('k');
    // The finger lands off the keyboard and is lifted on a key without a slide.
    down(entry->contentSize().width / 2, 40);
    up(k.x, k.y);
    EXPECT_EQ(typedName(), "");
    EXPECT_EQ(entry->nameLength, 0);
    EXPECT_EQ(entry->lengthLabel->text(), "0");
    // Nor does a key typed by an earlier touch come back.
    tapKey('q');
    down(entry->contentSize().width / 2, 40);
    up(k.x, k.y);
    EXPECT_EQ(typedName(), "q");
    EXPECT_EQ(entry->nameLength, 1);
}

// A touch cancelled on a key leaves that key in the preview; a later touch that did not
// press a key itself must not type it when it lifts over one.
struct AfterCancelCase {
    const char* label;
    char beginOn;     // 0: off the keyboard, '<' shift, '>' delete
    char slideOnto;   // 0: no slide; the key last slid onto is the one typed
    const char* typed;
};

class AfterACancelledKey : public RankingFixture, public ::testing::WithParamInterface<AfterCancelCase> {};

// Touch 1 presses 'q' and is cancelled; touch 2 starts elsewhere and lifts over 'w'. Without a
// slide nothing is typed, neither the 'q' left in the preview nor the 'w' under the finger. With a
// slide onto 'e' the result is "e".
TEST_P(AfterACancelledKey, OnlyAKeyPressedByTheSameTouchIsTyped) {
    const AfterCancelCase& c = GetParam();
    RankingScene001* entry = openRanking();
    const engine::Point q = keyPoint('q');
    const engine::Point w = keyPoint('w');
    down(q.x, q.y, 1);
    cancel(q.x, q.y, 1);

    engine::Point start{entry->contentSize().width / 2, 620};  // the name panel, no key
    // Shift and delete are reached through their own nodes, since keyPoint knows only the keys
    // that show a character.
    if (c.beginOn == '<') start = entry->shiftKey->position();
    if (c.beginOn == '>') start = entry->deleteKey->position();
    down(start.x, start.y, 2);
    if (c.slideOnto) {
        const engine::Point over = keyPoint(c.slideOnto);
        move(over.x, over.y, 2);
    }
    // There is no move to 'w' before this lift, so the place of the lift alone must not choose a
    // key.
    up(w.x, w.y, 2);

    EXPECT_EQ(typedName(), c.typed);
    EXPECT_EQ(entry->nameLength, static_cast<int>(std::string(c.typed).size()));
    EXPECT_EQ(entry->lengthLabel->text(), std::to_string(std::string(c.typed).size()));
    EXPECT_EQ(entry->previewBubble->position().x, -1000);
    // Holds for the touch that began on shift too: it lifts elsewhere, so shift must not switch.
    EXPECT_FALSE(entry->shiftOn);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, AfterACancelledKey,
                         ::testing::Values(AfterCancelCase{"BeganOffTheKeys", 0, 0, ""},
                                           AfterCancelCase{"BeganOnShift", '<', 0, ""},
                                           AfterCancelCase{"BeganOnDelete", '>', 0, ""},
                                           AfterCancelCase{"SlidOntoAKey", 0, 'e', "e"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The counts add up over the test. Two taps off the keys log 0 twice, 'a' logs 1, shift logs 1
// again because the name is unchanged, and delete logs 0 for the third time.
TEST_F(Keyboard, EveryTouchEndWhileOpenLogsTheCount) {
    RankingScene001* entry = openRanking();
    const float w = entry->contentSize().width;
    tap(w / 2, 40);
    tap(w - 20, entry->contentSize().height - 20);
    EXPECT_EQ(loggedCount("글자수: 0"), 2);
    tapKey('a');
    EXPECT_EQ(loggedCount("글자수: 1"), 1);
    tapShift();
    tapDelete();
    EXPECT_EQ(loggedCount("글자수: 1"), 2);
    EXPECT_EQ(loggedCount("글자수: 0"), 3);
}

// The last argument is the finger's id. Finger 2 goes through a whole press, slide and lift while
// finger 1 rests on 'q', and must change neither the preview nor the name.
TEST_F(Keyboard, SecondFingerIsIgnoredUntilTheFirstLifts) {
    RankingScene001* entry = openRanking();
    const engine::Point q = keyPoint('q');
    const engine::Point w = keyPoint('w');
    down(q.x, q.y, 1);
    down(w.x, w.y, 2);
    move(w.x, w.y, 2);
    up(w.x, w.y, 2);
    EXPECT_EQ(entry->previewLabel->text(), "q");
    EXPECT_EQ(typedName(), "");
    up(q.x, q.y, 1);
    EXPECT_EQ(typedName(), "q");
    EXPECT_EQ(loggedCount("글자수: 1"), 1);
    // A cancelled finger frees the keyboard for the next one.
    down(q.x, q.y, 3);
    cancel(q.x, q.y, 3);
    down(w.x, w.y, 4);
    up(w.x, w.y, 4);
    // The cancelled press on 'q' types nothing, so the name is "qw" and not "qqw".
    EXPECT_EQ(typedName(), "qw");
}

struct OkCase {
    const char* label;
    const char* name;
    bool liftOnOk;
    // Whether a name check goes out: it takes a lift on OK and a name of at least 4 characters.
    bool sends;
};

class OkButton : public RankingFixture, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OkButton, SendsOnlyAFullLengthNameTappedOnIt) {
    const OkCase& c = GetParam();
    // With the answer held back, the request is still pending and the loading display still up
    // when they are checked below.
    server().hold(kNameCheckScript);
    RankingScene001* entry = openRanking();
    typeName(c.name);
    audioCalls().clear();
    const engine::Point ok = entry->okButton->position();
    down(ok.x, ok.y);
    EXPECT_EQ(entry->okButton->color(), (engine::Color{153, 153, 153}));
    // 200 to the side is outside the button, so this lift gives up the press.
    const engine::Point lift = c.liftOnOk ? ok : engine::Point{ok.x + 200, ok.y};
    move(lift.x, lift.y);
    up(lift.x, lift.y);
    EXPECT_EQ(entry->okButton->color(), (engine::Color{127, 127, 127}));
    EXPECT_FALSE(entry->okPressed);

    EXPECT_EQ(entry->requestPending, c.sends);
    EXPECT_EQ(loadingShown(), c.sends);
    EXPECT_EQ(engine::httpClient().pending(), c.sends ? 1u : 0u);
    EXPECT_EQ(effectPlays(kKeySound), c.liftOnOk ? 1 : 0);
    // A lift on OK either sends or pulses the hint: "abcd" sends, "abc" pulses. A lift outside
    // does neither, even with "abcd".
    const bool pulses = c.liftOnOk && !c.sends;
    EXPECT_EQ(entry->hintLabel->runningActionCount(), pulses ? 1u : 0u);
    if (pulses) {
        // The pulse needs a frame before the scale changes; settle then lets it run out, and the
        // hint must be back at its normal size.
        engine::director().step(1.0f / 60.0f);
        EXPECT_GT(entry->hintLabel->scale(), 1.0f);
        ASSERT_TRUE(settle());
        EXPECT_FLOAT_EQ(entry->hintLabel->scale(), 1.0f);
    }
    EXPECT_EQ(typedName(), c.name);
}

INSTANTIATE_TEST_SUITE_P(Names, OkButton,
                         ::testing::Values(OkCase{"ThreeCharacters", "abc", true, false},
                                           OkCase{"Empty", "", true, false},
                                           OkCase{"FourCharacters", "abcd", true, true},
                                           OkCase{"TwelveCharacters", "abcdefghijkl", true, true},
                                           OkCase{"LiftedOutside", "abcd", false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// The reverse of the LiftedOutside case. "abcd" is long enough to send, so only the place where
// the press began can stop it.
TEST_F(Keyboard, PressThatEndsOnOkButBeganElsewhereSendsNothing) {
    RankingScene001* entry = openRanking();
    typeName("abcd");
    const engine::Point ok = entry->okButton->position();
    down(ok.x + 200, ok.y);
    move(ok.x, ok.y);
    up(ok.x, ok.y);
    EXPECT_FALSE(entry->requestPending);
    EXPECT_EQ(engine::httpClient().pending(), 0u);
}

}  // namespace
