// Keys of a physical keyboard in the game: 1, 2, 3 tap the lanes, Space the drop bar,
// U undo, S speed, R restart. Each key must do exactly what the tap on its button does,
// with the same sound and under the same rules (busy board, game over, a finger that
// owns the board), so every case plays the same game twice, once by taps and once by
// keys, and compares what the player sees and hears.
#include <sstream>
#include <string>
#include <vector>

#include "BoardHarness.h"

namespace {

enum class Button { Lane1, Lane2, Lane3, DropBar, Undo, Speed, Restart };

enum class StepKind { Press, Settle, FingerDown, FingerUp };

struct Step {
    StepKind kind;
    Button button = Button::Lane1;
};

Step press(Button b) { return {StepKind::Press, b}; }
const Step kSettle{StepKind::Settle};
const Step kFingerDown{StepKind::FingerDown};  // a finger rests on an empty spot of the board
const Step kFingerUp{StepKind::FingerUp};

struct KeyCase {
    const char* label;
    bool fromGameOver;  // the steps start on a finished game
    std::vector<Step> steps;
    bool changesTheGame;  // false: the keys (and taps) must be ignored
};

class GameKeys : public BoardHarness, public ::testing::WithParamInterface<KeyCase> {
protected:
    engine::Node* buttonNode(Button b) const {
        switch (b) {
            case Button::Lane1: return board->columnZone[1];
            case Button::Lane2: return board->columnZone[2];
            case Button::Lane3: return board->columnZone[3];
            case Button::DropBar: return board->dropBar;
            case Button::Undo: return board->undoButton;
            case Button::Speed: return board->speedButton;
            case Button::Restart: return board->regameButton;
        }
        return nullptr;
    }
    static engine::KeyCode keyOf(Button b) {
        switch (b) {
            case Button::Lane1: return engine::KeyCode::Digit1;
            case Button::Lane2: return engine::KeyCode::Digit2;
            case Button::Lane3: return engine::KeyCode::Digit3;
            case Button::DropBar: return engine::KeyCode::Space;
            case Button::Undo: return engine::KeyCode::U;
            case Button::Speed: return engine::KeyCode::S;
            case Button::Restart: return engine::KeyCode::R;
        }
        return engine::KeyCode::Other;
    }

    void startFrom(const KeyCase& c) {
        startGame(11);
        if (c.fromGameOver) {
            // Lane 1 full up to row 1; the 3 falling from its header ends the game.
            placeBoard({{1, 2, 1, 2, 1}, {}, {}}, {3, 1, 1}, 1);
            dropTurn();
            ASSERT_TRUE(board->gameOver);
        }
        engine::clearLog();
        audioCalls().clear();
    }

    void play(const std::vector<Step>& steps, bool byKeys) {
        const engine::Point restingFinger{5, 5};
        for (const Step& step : steps) {
            switch (step.kind) {
                case StepKind::Press:
                    if (byKeys) {
                        press(keyOf(step.button));
                    } else {
                        tap(buttonNode(step.button)->position());
                    }
                    break;
                case StepKind::Settle:
                    ASSERT_TRUE(settle());
                    board = layerAs<AddSubLayer001>();
                    ASSERT_NE(board, nullptr);
                    break;
                case StepKind::FingerDown: down(restingFinger.x, restingFinger.y, 7); break;
                case StepKind::FingerUp: up(restingFinger.x, restingFinger.y, 7); break;
            }
        }
    }

    // Everything a player can see or hear of the game, one line per fact.
    std::vector<std::string> seen() {
        std::vector<std::string> out;
        auto line = [&out](const std::string& text) { out.push_back(text); };
        for (int i = 1; i <= 21; ++i) {
            const engine::Point p = board->blockSprite[i]->position();
            std::ostringstream block;
            block << "block " << i << " " << board->blockNumber[i] << " at " << p.x << "," << p.y << " scale "
                  << board->blockSprite[i]->scaleX();
            line(block.str());
        }
        for (int l = 1; l <= 3; ++l) line("zone " + std::to_string(l) + " " + std::to_string(board->columnZone[l]->opacity()));
        line("drop bar " + std::to_string(board->dropBar->opacity()));
        line("score " + board->scoreLabel->text() + " drop lane " + std::to_string(board->dropLane));
        line("undo " + board->undoLabel->text() + " speed " + board->speedLabel->text());
        line("lifted " + std::to_string(board->liftedColumn) + " busy " + std::to_string(board->boardBusy) +
             " over " + std::to_string(board->gameOver));
        line(std::string("changing scene ") + (engine::director().transitioning() ? "yes" : "no"));
        for (const auto& call : audioCalls().calls()) line("audio " + call.op + " " + call.file);
        // The launch's ticket request fails in its own time (no server here), so its log
        // line is no part of what a key or a tap did.
        for (const auto& logLine : engine::logLines()) {
            if (logLine.text.rfind("no ticket for the next game", 0) == 0) continue;
            line("log " + logLine.text);
        }
        return out;
    }

    void press(engine::KeyCode key) { engine::eventDispatcher().keyReleased(key); }
};

TEST_P(GameKeys, DoExactlyWhatTheTapOnTheirButtonDoes) {
    const KeyCase& c = GetParam();
    startFrom(c);
    const std::vector<std::string> before = seen();
    play(c.steps, false);
    const std::vector<std::string> byTaps = seen();

    startFrom(c);
    ASSERT_EQ(seen(), before);
    play(c.steps, true);
    const std::vector<std::string> byKeys = seen();

    EXPECT_EQ(byKeys, byTaps);
    EXPECT_EQ(byKeys != before, c.changesTheGame);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GameKeys,
    ::testing::Values(
        KeyCase{"LiftAndPutBack", false, {press(Button::Lane2)}, true},
        KeyCase{"LiftThenPutBack", false, {press(Button::Lane2), press(Button::Lane2)}, true},
        KeyCase{"MoveOntoAnotherLane", false, {press(Button::Lane1), press(Button::Lane3), kSettle}, true},
        KeyCase{"Drop", false, {press(Button::DropBar), kSettle}, true},
        KeyCase{"DropCancelsALift", false, {press(Button::Lane2), press(Button::DropBar), kSettle}, true},
        KeyCase{"UndoAfterATurn", false, {press(Button::DropBar), kSettle, press(Button::Undo)}, true},
        KeyCase{"UndoWithNothingToTakeBack", false, {press(Button::Undo)}, false},
        KeyCase{"SpeedTwice", false, {press(Button::Speed), press(Button::Speed)}, true},
        KeyCase{"Restart", false, {press(Button::Speed), press(Button::Restart), kSettle}, true},
        KeyCase{"IgnoredWhileTheBoardIsBusy", false,
                {press(Button::DropBar), press(Button::Lane1), press(Button::Undo), press(Button::Speed),
                 press(Button::DropBar), kSettle},
                true},
        KeyCase{"IgnoredWhileAFingerOwnsTheBoard", false,
                {kFingerDown, press(Button::Lane2), press(Button::DropBar), press(Button::Speed), kFingerUp}, false},
        KeyCase{"OnlyRestartAfterGameOver", true,
                {press(Button::Lane1), press(Button::DropBar), press(Button::Undo), press(Button::Speed)}, false},
        KeyCase{"RestartAfterGameOver", true, {press(Button::Restart), kSettle}, true}),
    [](const auto& info) { return std::string(info.param.label); });

using GameKeyboard = BoardHarness;

TEST_F(GameKeyboard, OtherKeysDoNothing) {
    startGame(11);
    const std::string scoreBefore = board->scoreLabel->text();
    for (engine::KeyCode key : {engine::KeyCode::Digit4, engine::KeyCode::Digit0, engine::KeyCode::Return,
                                engine::KeyCode::Backspace, engine::KeyCode::A, engine::KeyCode::Other})
        engine::eventDispatcher().keyReleased(key);
    engine::eventDispatcher().textEntered("123 usr");
    EXPECT_EQ(board->liftedColumn, 0);
    EXPECT_FALSE(board->boardBusy);
    EXPECT_EQ(board->speedLabel->text(), "x1");
    EXPECT_FALSE(engine::director().transitioning());
    EXPECT_EQ(board->scoreLabel->text(), scoreBefore);
}

}  // namespace
