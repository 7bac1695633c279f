/*
 * Lets one touch at a time drive a layer, using the layer's own id field as the lock: began takes
 * it when it is negative, and ended or cancelled sets it back to -1. Moves and ends whose id
 * differs are dropped before a handler is reached.
 */
#include "game/TouchRouting.h"

#include <utility>

#include "engine/runtime.h"

TouchRouting::TouchRouting(int& activeTouchId, OwnedTouchHandlers handlers)
    : activeTouchId_(activeTouchId), handlers_(std::move(handlers)) {}

void TouchRouting::listen(engine::Node* layer) {
    engine::TouchListener touches;
    touches.swallow = false;
    touches.onBegan = [this](const engine::Touch& t) { return began(t); };
    touches.onMoved = [this](const engine::Touch& t) { moved(t); };
    touches.onEnded = [this](const engine::Touch& t) { ended(t); };
    touches.onCancelled = [this](const engine::Touch& t) { cancelled(t); };
    // Fixed priority, owned by the layer: a freed layer is never called.
    engine::eventDispatcher().addTouchListener(std::move(touches), 1, layer);
    activeTouchId_ = -1;
}

bool TouchRouting::began(const engine::Touch& touch) {
    if (activeTouchId_ >= 0) return false;
    activeTouchId_ = touch.id;
    handlers_.began(touch.location);
    return true;
}

void TouchRouting::moved(const engine::Touch& touch) {
    if (touch.id != activeTouchId_) return;
    handlers_.moved(touch.location);
}

void TouchRouting::ended(const engine::Touch& touch) {
    if (touch.id != activeTouchId_) return;
    // Freed before the handler runs, so the handler already sees a free layer.
    activeTouchId_ = -1;
    handlers_.ended(touch.location);
}

void TouchRouting::cancelled(const engine::Touch& touch) {
    if (touch.id == activeTouchId_) activeTouchId_ = -1;
}

void TouchRouting::tapWithKey(engine::Point at) {
    // The key's id is positive, so it takes the lock as a finger's does and ended finds a match.
    const engine::Touch tap{kKeyTapTouchId, at};
    if (began(tap)) ended(tap);
}
