// What only the engine's own node removal and event dispatch ask of the director: keep a
// removed node alive while a frame step or a dispatch is under way, and free what was
// kept once the outermost one returns. Not part of the public headers.
#pragma once

#include <memory>
#include <utility>

#include "engine/director.h"
#include "engine/node.h"

namespace engine::detail {

struct DirectorAccess {
    static void enterBusy(Director& director) { director.enterBusy(); }
    static void leaveBusy(Director& director) { director.leaveBusy(); }
    static void bury(Director& director, std::unique_ptr<Node> node) { director.bury(std::move(node)); }
};

}  // namespace engine::detail
