// A keyboard key that stands for a button is a tap on the middle of that button, made
// through the scene's own touch routing: the same handlers run, with the same sound and
// the same rules (a busy board, a game that is over, a finger that owns the screen), so
// a key never does what a tap could not.
#pragma once

#include <functional>

#include "engine/events.h"

// The id of the tap a key makes; no finger or script touch has it.
inline constexpr int kKeyTapTouchId = 1 << 20;

inline void tapWithKey(engine::Point at, const std::function<bool(const engine::Touch&)>& began,
                       const std::function<void(const engine::Touch&)>& ended) {
    const engine::Touch tap{kKeyTapTouchId, at};
    // A refused begin (another touch owns the screen) is no tap at all.
    if (began(tap)) ended(tap);
}
