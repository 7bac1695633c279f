// Small building blocks for our sounds: seeded noise, envelopes and swept tones.
#pragma once

#include <cstdint>
#include <vector>

namespace soundgen {

// Repeatable white noise (the same seed always gives the same sound).
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed == 0 ? 1u : seed) {}
    // Next value in -1..1.
    float Next();
    // Next value in 0..1.
    float NextUnit();

private:
    std::uint32_t state_;
};

// Frequency of a MIDI note number (69 = A 440 Hz).
float NoteFrequency(float midiNote);

// Opening of a note: a smooth rise from 0 to 1 over `attack` seconds, then decay with time constant `decay`.
float AttackDecay(float t, float attack, float decay);

// A sine gliding exponentially from `startHz` to `endHz` over `sweepTime`, shaped by AttackDecay.
struct SweptTone {
    float startTime = 0.0f;
    float duration = 0.1f;
    float startHz = 440.0f;
    float endHz = 440.0f;
    float sweepTime = 0.05f;
    float amplitude = 1.0f;
    float attack = 0.002f;
    float decay = 0.05f;
};
// Mixes the tone into a mono buffer (samples beyond the end are dropped).
void AddSweptTone(std::vector<float>& out, const SweptTone& tone);

// Soft start and end so a sound never clicks.
void ApplyEdgeFades(std::vector<float>& samples, float fadeInSeconds, float fadeOutSeconds);

// Number of samples in a span of seconds.
int SecondsToSamples(float seconds);

}  // namespace soundgen
