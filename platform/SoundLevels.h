// SoundLevels: how the game's pan and gain become channel levels. Both sound backends
// (SDL_mixer on the desktop, Web Audio in a browser) use these, so an effect sounds the
// same on either.
#pragma once

namespace platform {

// Left and right channel levels (0..255) for a pan of -1 (full left) .. 1 (full right);
// the centre plays both sides at full level.
struct PanLevels {
    int left = 255;
    int right = 255;
};
PanLevels panLevels(float pan);

// A 0..1 level as SDL_mixer's 0..128 volume, clamped.
int mixerVolume(float level);

// The top of mixerVolume's range: full level.
inline constexpr int kFullMixerVolume = 128;

// Effects that sound at once; one more while all of them sound is skipped.
inline constexpr int kEffectChannels = 16;

}  // namespace platform
