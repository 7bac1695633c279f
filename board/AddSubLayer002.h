// The source unit of the in-game option bar: home, restart, speed and undo buttons.
// The class only carries those HelloWorld methods; it is never instantiated.
#pragma once

#include "board/HelloWorld.h"

class AddSubLayer002 : public HelloWorld {
public:
    bool setUp() override { return initLayer(); }
};
