// The source unit of the score display, the game over and the interstitial request.
// The class only carries those HelloWorld methods; it is never instantiated.
#pragma once

#include "board/HelloWorld.h"

class AddSubLayer003 : public HelloWorld {
public:
    bool setUp() override { return initLayer(); }
};
