// The two background music loops of the game.
#pragma once

#include <string>
#include <vector>

#include "Loop.h"

namespace soundgen {

struct TrackRecipe {
    std::string wavName;  // the intermediate WAV, later encoded to the game's MP3
    Loop (*compose)();
};

// Gentle and relaxed: soft pad chords with a pentatonic melody, 90 beats a minute.
Loop ComposeRelaxedTrack();
// Warm and a little brighter: plucked arpeggios over a bass, 100 beats a minute.
Loop ComposeWarmTrack();

const std::vector<TrackRecipe>& AllTracks();

}  // namespace soundgen
