// The source unit of undo: the history of the board at the end of every turn and the
// undo button's handlers. The class only carries those HelloWorld methods.
#pragma once

#include "board/HelloWorld.h"

class AddSubLayer004 : public HelloWorld {
public:
    bool setUp() override { return initLayer(); }
};
