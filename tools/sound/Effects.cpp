#include "Effects.h"

#include <cmath>

#include "Synth.h"
#include "Wav.h"

namespace soundgen {
namespace {

constexpr float kEffectPeak = 0.8f;

std::vector<float> Silence(float seconds) { return std::vector<float>(SecondsToSamples(seconds), 0.0f); }

// Every effect ends the same way: no clicks at either edge, the same loudness.
std::vector<float> Finish(std::vector<float> samples, float peak = kEffectPeak) {
    ApplyEdgeFades(samples, 0.002f, 0.015f);
    NormalisePeak({&samples}, peak);
    return samples;
}

// A bubble is a sine whose pitch jumps upward while it dies away.
std::vector<float> Bubble(float fromHz, float toHz, float seconds, float decay) {
    std::vector<float> out = Silence(seconds);
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = seconds,
                       .startHz = fromHz,
                       .endHz = toHz,
                       .sweepTime = seconds * 0.6f,
                       .amplitude = 1.0f,
                       .attack = 0.004f,
                       .decay = decay});
    return out;
}

// Button click: a light, quick pop.
std::vector<float> SmallBubble5() { return Finish(Bubble(620.0f, 1500.0f, 0.09f, 0.025f), 0.7f); }

// Block dropping: a pop that starts lower and carries a faint overtone.
std::vector<float> SmallBubble6() {
    std::vector<float> out = Bubble(480.0f, 1150.0f, 0.11f, 0.032f);
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = 0.08f,
                       .startHz = 960.0f,
                       .endHz = 2300.0f,
                       .sweepTime = 0.06f,
                       .amplitude = 0.18f,
                       .attack = 0.003f,
                       .decay = 0.018f});
    return Finish(out);
}

// An ice drip: a bright, fast upward chirp with a glassy partial and a tiny tick at the start.
std::vector<float> IceDrip(float baseHz, float seconds, std::uint32_t seed) {
    std::vector<float> out = Silence(seconds);
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = seconds,
                       .startHz = baseHz,
                       .endHz = baseHz * 1.9f,
                       .sweepTime = 0.035f,
                       .amplitude = 1.0f,
                       .attack = 0.002f,
                       .decay = 0.03f});
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = seconds,
                       .startHz = baseHz * 2.76f,
                       .endHz = baseHz * 4.6f,
                       .sweepTime = 0.03f,
                       .amplitude = 0.25f,
                       .attack = 0.001f,
                       .decay = 0.015f});
    Noise noise(seed);
    const int tick = SecondsToSamples(0.004f);
    for (int i = 0; i < tick; ++i) out[i] += 0.12f * noise.Next() * (1.0f - static_cast<float>(i) / tick);
    return out;
}

// Lift and place: the brighter ice drip.
std::vector<float> IceDrip4() { return Finish(IceDrip(1800.0f, 0.09f, 4)); }

// Option buttons: a slightly lower, longer ice drip.
std::vector<float> IceDrip3() { return Finish(IceDrip(1450.0f, 0.11f, 3)); }

// Merge: a lower, rounder bubble with a soft body under it.
std::vector<float> LowBubble3() {
    std::vector<float> out = Bubble(210.0f, 540.0f, 0.18f, 0.06f);
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = 0.18f,
                       .startHz = 420.0f,
                       .endHz = 1080.0f,
                       .sweepTime = 0.1f,
                       .amplitude = 0.2f,
                       .attack = 0.006f,
                       .decay = 0.04f});
    return Finish(out);
}

// Game over: a watery drop that rings on, and a smaller drop answering it.
std::vector<float> WaterDrip1() {
    const float seconds = 0.7f;
    std::vector<float> out = Silence(seconds);
    AddSweptTone(out, {.startTime = 0.0f,
                       .duration = 0.06f,
                       .startHz = 700.0f,
                       .endHz = 1700.0f,
                       .sweepTime = 0.04f,
                       .amplitude = 1.0f,
                       .attack = 0.003f,
                       .decay = 0.025f});
    AddSweptTone(out, {.startTime = 0.03f,
                       .duration = 0.6f,
                       .startHz = 1250.0f,
                       .endHz = 1150.0f,
                       .sweepTime = 0.5f,
                       .amplitude = 0.35f,
                       .attack = 0.01f,
                       .decay = 0.16f});
    AddSweptTone(out, {.startTime = 0.22f,
                       .duration = 0.3f,
                       .startHz = 900.0f,
                       .endHz = 2000.0f,
                       .sweepTime = 0.035f,
                       .amplitude = 0.5f,
                       .attack = 0.003f,
                       .decay = 0.05f});
    return Finish(out);
}

// Keyboard keys: four quick ratchet clicks, each a noise snap with a woody ping.
std::vector<float> Ratchet() {
    const float spacing = 0.035f;
    std::vector<float> out = Silence(spacing * 4 + 0.04f);
    Noise noise(91);
    for (int click = 0; click < 4; ++click) {
        const float start = click * spacing;
        const int first = SecondsToSamples(start);
        const int length = SecondsToSamples(0.012f);
        float previous = 0.0f;
        for (int i = 0; i < length; ++i) {
            // A first difference tilts the noise towards the highs: a dry snap rather than a hiss.
            const float white = noise.Next();
            out[first + i] +=
                0.6f * (white - previous) * std::exp(-static_cast<float>(i) / (0.003f * kSampleRate));
            previous = white;
        }
        AddSweptTone(out, {.startTime = start,
                           .duration = 0.03f,
                           .startHz = 2300.0f - 150.0f * click,
                           .endHz = 1900.0f - 150.0f * click,
                           .sweepTime = 0.02f,
                           .amplitude = 0.5f,
                           .attack = 0.001f,
                           .decay = 0.008f});
    }
    return Finish(out, 0.7f);
}

}  // namespace

const std::vector<EffectRecipe>& AllEffects() {
    static const std::vector<EffectRecipe> effects{
        {"22_CARTOON_BUBBLE,SMALL_BUBBLE_5.wav", SmallBubble5},
        {"22_CARTOON_BUBBLE,SMALL_BUBBLE_6.wav", SmallBubble6},
        {"28_CARTOON_DRIP,SINGLE_DRIP,ICE_4.wav", IceDrip4},
        {"23_CARTOON_BUBBLE, SMALL BUBBLE, LOW_3.wav", LowBubble3},
        {"29_CARTOON_DRIP, SINGLE DRIP, WATER_1.wav", WaterDrip1},
        {"28_CARTOON_DRIP,SINGLE_DRIP,ICE_3.wav", IceDrip3},
        {"91_CARTOON_GRIND, RATCHET, COMIC X4_1_1.wav", Ratchet},
    };
    return effects;
}

}  // namespace soundgen
