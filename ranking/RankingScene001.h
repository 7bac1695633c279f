// RankingScene001: the ranking layer as it runs in a scene. It follows one touch at a
// time and hands it to the keyboard, the OK button and the home button; the back key
// returns to the title. On the name entry a physical keyboard types too: a typed
// character is a tap on the on-screen key that has it, Backspace a tap on delete and
// Return a tap on OK, all through the touch routing.
#pragma once

#include "game/TouchRouting.h"
#include "ranking/RankingScene.h"

class RankingScene001 : public RankingScene {
public:
    // Engine id of the one touch being followed, -1 when none.
    int activeTouchId = -1;

    bool setUp() override;

    void onKeyReleased(engine::KeyCode key);
    void onTextEntered(const std::string& text);

private:
    TouchRouting touches{activeTouchId, {[this](engine::Point at) { onTouchBegan(at); },
                                         [this](engine::Point at) { onTouchMoved(at); },
                                         [this](engine::Point at) { onTouchEnded(at); }}};

    // The handlers of the touch that owns the layer, in their fixed order.
    void onTouchBegan(engine::Point at);
    void onTouchMoved(engine::Point at);
    void onTouchEnded(engine::Point at);
    // The name entry takes touches only before a name is registered and while no
    // name check is under way.
    bool entryOpen() const;
    // Types one character as the on-screen key that has it, in either set; characters
    // the keyboard does not have are ignored.
    void typeFromKeyboard(char c);
};
