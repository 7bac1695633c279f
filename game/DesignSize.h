// The game's design size: every layout is worked out for a 640 × 1136 screen, fixed width.
// The window opens in this shape and a headless run uses it unless --screen says otherwise.
#pragma once

#include "engine/geometry.h"

inline constexpr engine::Size kDesignSize{640.0f, 1136.0f};
