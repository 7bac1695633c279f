// RankingScene001: the ranking layer as it runs in a scene. It follows one touch at a
// time and hands it to the keyboard, the OK button and the home button; the back key
// returns to the title.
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

private:
    // The name entry takes touches only before a name is registered and while no
    // name check is under way.
    bool entryOpen() const;
};
