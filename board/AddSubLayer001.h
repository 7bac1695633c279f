// AddSubLayer001: the game scene's layer. The board of HelloWorld plus the routing of
// raw touches and keys: one touch at a time owns the board, and each handler decides
// for itself whether the touch concerns its button or area. A keyboard key is a tap on
// the middle of its button: 1, 2, 3 the lanes, Space the drop bar, U undo, S speed,
// R restart.
#pragma once

#include "board/HelloWorld.h"
#include "game/TouchRouting.h"

class AddSubLayer001 : public HelloWorld {
public:
    int activeTouchId = -1;  // the touch that owns the board, -1 when none

    bool setUp() override;

private:
    TouchRouting touches{activeTouchId, {[this](engine::Point at) { onTouchBegan(at); },
                                         [this](engine::Point at) { onTouchMoved(at); },
                                         [this](engine::Point at) { onTouchEnded(at); }}};

    bool boardOpen() const { return !gameOver && !boardBusy; }
    // The handlers of the touch that owns the board, in their fixed order.
    void onTouchBegan(engine::Point at);
    void onTouchMoved(engine::Point at);
    void onTouchEnded(engine::Point at);
    void onKeyReleased(engine::KeyCode key);
    // The node a keyboard key taps, null for a key without one.
    engine::Node* buttonOfKey(engine::KeyCode key) const;
};
