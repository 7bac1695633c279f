// The voices of our music. Each one plays a note into a Loop at a time in seconds.
#pragma once

#include <cstdint>

#include "Loop.h"

namespace soundgen {

struct Note {
    float startSeconds = 0.0f;
    float lengthSeconds = 1.0f;
    float midiNote = 60.0f;
    float volume = 1.0f;
    float pan = 0.0f;
};

// Soft sustained chord voice: slow swell, gentle release, two detuned sides for width.
void PlayPad(Loop& loop, const Note& note);
// Round bell-like melody voice that dies away on its own.
void PlayBell(Loop& loop, const Note& note);
// Plucked string (a Karplus-Strong string); the seed picks the pluck's grain.
void PlayPluck(Loop& loop, const Note& note, std::uint32_t seed);
// Warm, round bass.
void PlayBass(Loop& loop, const Note& note);
// A quiet shaker tick.
void PlayShaker(Loop& loop, const Note& note, std::uint32_t seed);

}  // namespace soundgen
