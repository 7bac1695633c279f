// RankingScene001: the ranking layer as it runs in a scene. It follows one touch at a
// time and hands it to the keyboard, the OK button and the home button; the back key
// returns to the title. On the name entry a physical keyboard types too: a typed
// character is a tap on the on-screen key that has it, Backspace a tap on delete and
// Return a tap on OK, all through the touch routing.
#pragma once

#include "ranking/RankingScene.h"

class RankingScene001 : public RankingScene {
public:
    // Engine id of the one touch being followed, -1 when none.
    int activeTouchId = -1;

    bool setUp() override;

    bool onTouchBegan(const engine::Touch& touch);
    void onTouchMoved(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    void onTouchCancelled(const engine::Touch& touch);
    void onKeyReleased(engine::KeyCode key);
    void onTextEntered(const std::string& text);

private:
    // The name entry takes touches only before a name is registered and while no
    // name check is under way.
    bool entryOpen() const;
    void tapWithKeyAt(engine::Point at);
    // Types one character as the on-screen key that has it, in either set; characters
    // the keyboard does not have are ignored.
    void typeFromKeyboard(char c);
};
