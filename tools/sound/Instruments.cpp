/*
 * Synthesises five kinds of voice, sample by sample, and hands them to a Loop supplied by the
 * caller. Each Play function turns the note's start into a frame, picks a length that leaves room
 * for the sound to die away, then shapes an oscillator or noise source with envelopes before
 * passing it on. Oscillators, noise and the plucked string are local to a call, so no voice
 * carries state from one note to the next.
 */
#include "Instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Synth.h"
#include "Wav.h"

namespace soundgen {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

long StartFrame(const Note& note) { return std::lround(note.startSeconds * kSampleRate); }

// Rises over `attack`, holds until `hold`, then falls away over `release` (all in seconds).
float SwellEnvelope(float t, float attack, float hold, float release) {
    // Half-cosine curves start and end with zero slope, which avoids clicks. `hold` counts from
    // the start of the note, not from the end of the attack, so the curve joins up only if hold >=
    // attack.
    if (t < attack) return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * t / attack);
    if (t < hold) return 1.0f;
    const float fall = (t - hold) / release;
    return fall >= 1.0f ? 0.0f : 0.5f + 0.5f * std::cos(std::numbers::pi_v<float> * fall);
}

}  // namespace

void PlayPad(Loop& loop, const Note& note) {
    const float attack = 0.6f;
    const float release = 1.2f;
    const float hz = NoteFrequency(note.midiNote);
    const float detune = std::pow(2.0f, 7.0f / 1200.0f);  // seven cents apart
    // The release comes on top of the note's length: a 2 second pad holds until 2.0 and reaches
    // zero at 3.2, just as the frames run out.
    const int frames = SecondsToSamples(note.lengthSeconds + release);
    const long first = StartFrame(note);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const float level =
            note.volume * SwellEnvelope(static_cast<float>(t), attack, note.lengthSeconds, release);
        // One side is lowered and the other raised by the same ratio. At 440 Hz they run at about
        // 438.2 and 441.8 Hz, a slow drift between the ears that widens the sound.
        const double lowSide = kTwoPi * hz / detune * t;
        const double highSide = kTwoPi * hz * detune * t;
        // A touch of second harmonic makes the sine sound like a soft organ rather than a test tone.
        const float left = static_cast<float>(std::sin(lowSide) + 0.2 * std::sin(2.0 * lowSide));
        const float right = static_cast<float>(std::sin(highSide) + 0.2 * std::sin(2.0 * highSide));
        // The sides already differ, so pan only shifts their balance: 0.5 gives gains of 0.85 left
        // and 1.15 right.
        loop.Add(first + i, level * left * (1.0f - 0.3f * note.pan),
                 level * right * (1.0f + 0.3f * note.pan));
    }
}

void PlayBell(Loop& loop, const Note& note) {
    const float hz = NoteFrequency(note.midiNote);
    // Short notes still ring: anything under 0.4 seconds is treated as 0.4, giving a ring of 0.48
    // before the 0.6 second tail.
    const float ring = std::max(note.lengthSeconds, 0.4f) * 1.2f;
    const int frames = SecondsToSamples(ring + 0.6f);
    const long first = StartFrame(note);
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const double phase = kTwoPi * hz * t;
        const float body = AttackDecay(t, 0.01f, ring * 0.45f);
        // The harmonics get a fixed decay while the fundamental's grows with the ring, so the
        // bright strike stays equally brief on long notes.
        const float shine = AttackDecay(t, 0.005f, 0.12f);
        const float tail = 1.0f - std::clamp((t - ring) / 0.6f, 0.0f, 1.0f);  // ends at exactly zero
        const float sample =
            static_cast<float>(body * std::sin(phase) + 0.25 * shine * std::sin(2.0 * phase) +
                               0.08 * shine * std::sin(3.0 * phase));
        loop.AddPanned(first + i, note.volume * sample * tail, note.pan);
    }
}

void PlayPluck(Loop& loop, const Note& note, std::uint32_t seed) {
    const float hz = NoteFrequency(note.midiNote);
    // The buffer holds one cycle, so its length sets the pitch, rounded to whole samples. The
    // minimum of 2 gives each point a distinct neighbour to average with.
    const int period = std::max(2, static_cast<int>(std::lround(kSampleRate / hz)));
    std::vector<float> string(period);
    Noise noise(seed);
    for (float& point : string) point = noise.Next();
    // Soften the initial noise (a warm nylon pluck rather than a bright steel one) and take
    // out its average, which the string would otherwise keep as a constant offset.
    for (int pass = 0; pass < 3; ++pass) {
        // Starting from the last point carries the filter across the wrap, because the buffer is
        // played as a circle and a seam would repeat every cycle.
        float smoothed = string.back();
        for (float& point : string) point = smoothed = 0.6f * smoothed + 0.4f * point;
    }
    float mean = 0.0f;
    for (float point : string) mean += point;
    mean /= static_cast<float>(period);
    for (float& point : string) point -= mean;
    const float ring = note.lengthSeconds + 0.8f;
    const int frames = SecondsToSamples(ring);
    const int fadeFrames = SecondsToSamples(0.3f);
    const long first = StartFrame(note);
    for (int i = 0; i < frames; ++i) {
        const int here = i % period;
        const int next = (i + 1) % period;
        const float sample = string[here];
        // Each trip round the string averages neighbouring points, which wears down high harmonics
        // faster than low ones, and 0.996 drains a little more. The sample is read first, so the
        // first cycle plays the buffer as prepared.
        string[here] = 0.996f * 0.5f * (string[here] + string[next]);
        const float tail = std::min(1.0f, static_cast<float>(frames - i) / fadeFrames);
        // The string begins at an arbitrary noise value, so a ramp over 120 frames brings it in
        // from zero.
        const float onset = std::min(1.0f, static_cast<float>(i) / 120.0f);
        loop.AddPanned(first + i, note.volume * sample * tail * onset, note.pan);
    }
}

void PlayBass(Loop& loop, const Note& note) {
    const float hz = NoteFrequency(note.midiNote);
    const float release = 0.12f;
    const int frames = SecondsToSamples(note.lengthSeconds + release);
    const long first = StartFrame(note);
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const double phase = kTwoPi * hz * t;
        // The second factor adds a pluck-like accent: it starts at 1.0, is about 0.75 after a
        // quarter second and settles towards 0.6.
        const float level =
            SwellEnvelope(t, 0.012f, note.lengthSeconds, release) * (0.6f + 0.4f * std::exp(-t / 0.25f));
        // A gentle saturation adds the overtones that make a bass audible on small speakers.
        const float raw = static_cast<float>(std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        // Level is applied after tanh, so the amount of saturation, and with it the tone, stays
        // the same as the note fades.
        loop.AddPanned(first + i, note.volume * level * std::tanh(1.4f * raw), note.pan);
    }
}

void PlayShaker(Loop& loop, const Note& note, std::uint32_t seed) {
    Noise noise(seed);
    // The length is fixed: the note's pitch and lengthSeconds play no part here.
    const int frames = SecondsToSamples(0.06f);
    const long first = StartFrame(note);
    float previous = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const float white = noise.Next();
        const float bright = white - previous;  // first difference: keeps only the hiss
        previous = white;
        // The linear tail pulls whatever the decay leaves down to almost nothing by the last
        // frame, so the cut is not heard.
        const float tail = 1.0f - static_cast<float>(i) / frames;
        loop.AddPanned(first + i, note.volume * bright * AttackDecay(t, 0.004f, 0.015f) * tail, note.pan);
    }
}

}  // namespace soundgen
