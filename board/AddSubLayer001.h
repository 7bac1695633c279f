// AddSubLayer001: the game scene's layer. The board of HelloWorld plus the routing of
// raw touches and keys: one touch at a time owns the board, and each handler decides
// for itself whether the touch concerns its button or area. A keyboard key is a tap on
// the middle of its button: 1, 2, 3 the lanes, Space the drop bar, U undo, S speed,
// R restart.
#pragma once

#include "board/HelloWorld.h"

class AddSubLayer001 : public HelloWorld {
public:
    int activeTouchId;  // the touch that owns the board, -1 when none

    bool setUp() override;

private:
    bool boardOpen() const { return !gameOver && !boardBusy; }
    bool onTouchBegan(const engine::Touch& touch);
    void onTouchMoved(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    void onTouchCancelled(const engine::Touch& touch);
    void onKeyReleased(engine::KeyCode key);
    // The node a keyboard key taps, null for a key without one.
    engine::Node* buttonOfKey(engine::KeyCode key) const;
};
