/*
 * Builds sounds from numbers at kSampleRate: repeatable noise, note pitches, envelopes and gliding
 * sines. AddSweptTone shapes a running sine with AttackDecay and adds it to what the buffer
 * already holds, so tones can overlap, while ApplyEdgeFades scales a buffer in place. Only Noise
 * keeps state between calls, so the order of draws decides its values.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Wav.h"

namespace soundgen {
namespace {
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
}

float Noise::Next() { return NextUnit() * 2.0f - 1.0f; }

float Noise::NextUnit() {
    // xorshift32: tiny, fast and the same on every machine.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // A float holds 24 bits exactly, so the result stays below 1: at most 16777215 / 16777216.
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

float NoteFrequency(float midiNote) { return 440.0f * std::pow(2.0f, (midiNote - 69.0f) / 12.0f); }

float AttackDecay(float t, float attack, float decay) {
    if (t < 0.0f) return 0.0f;
    if (t < attack) {
        const float s = std::sin(0.5f * std::numbers::pi_v<float> * t / attack);
        // The squared sine is flat at both ends and meets the decay at 1. A zero attack skips this
        // branch and its division.
        return s * s;
    }
    return std::exp(-(t - attack) / decay);
}

void AddSweptTone(std::vector<float>& out, const SweptTone& tone) {
    const int first = SecondsToSamples(tone.startTime);
    const int count = SecondsToSamples(tone.duration);
    // Both frequencies must be above zero. Gliding from 400 to 100 Hz, halfway gives exp(log(0.25)
    // * 0.5) = 0.5, so 200 Hz.
    const float ratio = std::log(tone.endHz / tone.startHz);
    // The last few milliseconds fade out, so a tone cut short by its duration does not click.
    const int fadeOut = std::max(1, std::min(count, SecondsToSamples(0.005f)));
    double phase = 0.0;  // double: no drift over long notes
    for (int i = 0; i < count && first + i < static_cast<int>(out.size()); ++i) {
        const float ending = std::min(1.0f, static_cast<float>(count - i) / fadeOut);
        const float t = static_cast<float>(i) / kSampleRate;
        const float progress = std::min(t / tone.sweepTime, 1.0f);
        const float hz = tone.startHz * std::exp(ratio * progress);
        // Summing small steps keeps the wave continuous while hz changes.
        phase += kTwoPi * hz / kSampleRate;
        out[first + i] +=
            ending * tone.amplitude * AttackDecay(t, tone.attack, tone.decay) * static_cast<float>(std::sin(phase));
    }
}

void ApplyEdgeFades(std::vector<float>& samples, float fadeInSeconds, float fadeOutSeconds) {
    const int total = static_cast<int>(samples.size());
    const int fadeIn = std::min(SecondsToSamples(fadeInSeconds), total);
    const int fadeOut = std::min(SecondsToSamples(fadeOutSeconds), total);
    // The outermost samples become exactly zero; a zero-length fade never enters its loop, so
    // nothing divides by zero.
    for (int i = 0; i < fadeIn; ++i) samples[i] *= static_cast<float>(i) / fadeIn;
    for (int i = 0; i < fadeOut; ++i) samples[total - 1 - i] *= static_cast<float>(i) / fadeOut;
}

int SecondsToSamples(float seconds) { return static_cast<int>(std::lround(seconds * kSampleRate)); }

}  // namespace soundgen
