// One touch at a time owns a layer: the first finger that begins while the layer is free
// owns it until it ends or is cancelled; a finger that begins meanwhile is refused (not
// claimed, so its moves and end never come here). The layer keeps the owner's id in its
// own `activeTouchId`; this routes the raw touches to the layer's handlers by that rule.
//
// A keyboard key that stands for a button is a tap on the middle of that button through
// the same routing: the same handlers run, with the same sound and the same rules (a busy
// board, a game that is over, a finger that owns the screen), so a key never does what a
// tap could not.
#pragma once

#include <functional>

#include "engine/events.h"

// The id of the tap a key makes; no finger or script touch has it.
inline constexpr int kKeyTapTouchId = 1 << 20;

// What the layer does with the touch that owns it, given where it began, moved or ended.
struct OwnedTouchHandlers {
    std::function<void(engine::Point)> began;
    std::function<void(engine::Point)> moved;
    std::function<void(engine::Point)> ended;
};

class TouchRouting {
public:
    // `activeTouchId` is the layer's own field; the routing reads and writes it.
    TouchRouting(int& activeTouchId, OwnedTouchHandlers handlers);

    // Frees the layer and registers its one touch listener: not swallowing, fixed
    // priority 1, removed when `layer` is destroyed.
    void listen(engine::Node* layer);

    // False when another touch owns the layer.
    bool began(const engine::Touch& touch);
    void moved(const engine::Touch& touch);
    void ended(const engine::Touch& touch);
    // A cancel only frees the layer: no handler runs, so what the touch pressed stays
    // pressed and the next touch that ends on that button still fires it.
    void cancelled(const engine::Touch& touch);

    // A key's tap at `at`: a begin and an end; a refused begin is no tap at all.
    void tapWithKey(engine::Point at);

private:
    int& activeTouchId_;
    OwnedTouchHandlers handlers_;
};
