// A source unit of HelloWorld that carries no methods of its own; never instantiated.
#pragma once

#include "board/HelloWorld.h"

class AddSubLayer005 : public HelloWorld {
public:
    bool setUp() override { return initLayer(); }
};
