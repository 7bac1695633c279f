/*
 * Turns pan and gain into whole-number levels, taking a non-finite input as 0 before clamping.
 */
#include "platform/SoundLevels.h"

#include <algorithm>
#include <cmath>

namespace platform {

PanLevels panLevels(float pan) {
    if (!std::isfinite(pan)) pan = 0.0f;
    pan = std::clamp(pan, -1.0f, 1.0f);
    PanLevels levels;
    // Pan 0.5 gives left 127.5, rounded to 128, while right stays at 255.
    levels.left = static_cast<int>(std::lround(255.0f * std::min(1.0f, 1.0f - pan)));
    levels.right = static_cast<int>(std::lround(255.0f * std::min(1.0f, 1.0f + pan)));
    return levels;
}

int mixerVolume(float level) {
    if (!std::isfinite(level)) level = 0.0f;
    return static_cast<int>(std::lround(std::clamp(level, 0.0f, 1.0f) * kFullMixerVolume));
}

}  // namespace platform
