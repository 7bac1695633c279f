#include "Tracks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Instruments.h"
#include "Synth.h"
#include "Wav.h"

namespace soundgen {
namespace {

constexpr int kBeatsPerBar = 4;
constexpr int kBarsPerChord = 2;
constexpr float kMusicPeak = 0.8f;  // headroom for the MP3 encoder's overshoot

// One chord of a progression: the bass root and four pad notes (MIDI numbers).
struct Chord {
    int root;
    std::array<int, 4> tones;
};

// Both loops walk through six chords, two bars each, and end on the chord before the
// first one, so the progression leads back into its start when the loop repeats.
constexpr std::array<Chord, 6> kRelaxedChords{{
    {36, {60, 64, 67, 71}},  // C major seventh
    {33, {57, 60, 64, 67}},  // A minor seventh
    {29, {53, 57, 60, 64}},  // F major seventh
    {28, {55, 59, 62, 64}},  // E minor seventh
    {26, {53, 57, 60, 62}},  // D minor seventh
    {31, {55, 59, 62, 65}},  // G seventh
}};

constexpr std::array<Chord, 6> kWarmChords{{
    {43, {55, 59, 62, 67}},  // G
    {42, {54, 57, 62, 66}},  // D over F sharp
    {40, {52, 55, 59, 64}},  // E minor
    {36, {52, 55, 60, 64}},  // C
    {33, {57, 60, 64, 69}},  // A minor
    {38, {54, 57, 62, 66}},  // D
}};

// The pentatonic scale of C over two octaves: every melody note comes from here.
constexpr std::array<int, 11> kPentatonic{67, 69, 72, 74, 76, 79, 81, 84, 86, 88, 91};

struct Tempo {
    float beatsPerMinute;
    float SecondsPerBeat() const { return 60.0f / beatsPerMinute; }
    int LoopFrames(int beats) const { return SecondsToSamples(beats * SecondsPerBeat()); }
};

int LoopBeats(std::size_t chordCount) { return static_cast<int>(chordCount) * kBarsPerChord * kBeatsPerBar; }

// Index of the scale note nearest to one of the chord's tones (any octave).
int NearestChordTone(int scaleIndex, const Chord& chord) {
    int best = scaleIndex;
    int bestDistance = 1000;
    for (int i = 0; i < static_cast<int>(kPentatonic.size()); ++i) {
        for (int tone : chord.tones) {
            if ((kPentatonic[i] - tone) % 12 != 0) continue;
            const int distance = std::abs(i - scaleIndex);
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void PlayRelaxedChords(Loop& loop, Tempo tempo) {
    const float chordSeconds = kBarsPerChord * kBeatsPerBar * tempo.SecondsPerBeat();
    for (std::size_t c = 0; c < kRelaxedChords.size(); ++c) {
        const Chord& chord = kRelaxedChords[c];
        const float start = c * chordSeconds;
        for (std::size_t v = 0; v < chord.tones.size(); ++v) {
            const float pan = -0.6f + 0.4f * static_cast<float>(v);
            PlayPad(loop, {start, chordSeconds - 0.2f, static_cast<float>(chord.tones[v]), 0.16f, pan});
        }
        // A long soft bass on each bar keeps the harmony grounded without a beat.
        for (int bar = 0; bar < kBarsPerChord; ++bar) {
            const float barStart = start + bar * kBeatsPerBar * tempo.SecondsPerBeat();
            PlayBass(loop, {barStart, 3.5f * tempo.SecondsPerBeat(), static_cast<float>(chord.root + 12),
                            0.35f, 0.0f});
        }
    }
}

// A slow melody: each bar follows one of a few rhythms; the first note of a bar is a chord
// tone, the others step through the pentatonic scale. The last bar rests so the loop breathes.
void PlayRelaxedMelody(Loop& loop, Tempo tempo) {
    struct Rhythm {
        std::array<float, 4> onsets;  // in beats; negative = unused
    };
    constexpr std::array<Rhythm, 4> kRhythms{{
        {{0.0f, 1.5f, 2.0f, 3.0f}},
        {{0.0f, 2.0f, 2.5f, -1.0f}},
        {{0.5f, 1.0f, 2.0f, -1.0f}},
        {{0.0f, 3.0f, -1.0f, -1.0f}},
    }};
    constexpr std::array<int, 12> kRhythmOfBar{0, 3, 1, 2, 0, 3, 2, 1, 0, 3, 1, 3};
    constexpr std::array<int, 8> kSteps{1, -1, 2, -1, 1, 1, -2, -1};
    Noise choice(9001);
    int scaleIndex = 4;
    const int bars = static_cast<int>(kRelaxedChords.size()) * kBarsPerChord;
    for (int bar = 0; bar < bars; ++bar) {
        const Chord& chord = kRelaxedChords[bar / kBarsPerChord];
        const Rhythm& rhythm = kRhythms[kRhythmOfBar[bar]];
        const bool lastBar = bar == bars - 1;
        for (std::size_t n = 0; n < rhythm.onsets.size(); ++n) {
            const float onset = rhythm.onsets[n];
            if (onset < 0.0f || (lastBar && onset > 0.0f)) continue;
            if (n == 0) {
                scaleIndex = NearestChordTone(scaleIndex, chord);
            } else {
                const int step = kSteps[static_cast<int>(choice.NextUnit() * kSteps.size()) % kSteps.size()];
                scaleIndex = std::clamp(scaleIndex + step, 1, static_cast<int>(kPentatonic.size()) - 3);
            }
            const float next =
                (n + 1 < rhythm.onsets.size() && rhythm.onsets[n + 1] >= 0.0f) ? rhythm.onsets[n + 1] : 4.0f;
            const float start = (bar * kBeatsPerBar + onset) * tempo.SecondsPerBeat();
            const float length = (next - onset) * tempo.SecondsPerBeat();
            PlayBell(loop, {start, length, static_cast<float>(kPentatonic[scaleIndex]), 0.3f, 0.15f});
        }
    }
}

// Eighth-note arpeggio through the chord, rising and falling over two octaves.
void PlayWarmArpeggio(Loop& loop, Tempo tempo) {
    constexpr std::array<int, 8> kPattern{0, 1, 2, 3, 4, 3, 2, 1};
    const float eighth = tempo.SecondsPerBeat() * 0.5f;
    const int eighthsPerChord = kBarsPerChord * kBeatsPerBar * 2;
    std::uint32_t seed = 100;
    for (std::size_t c = 0; c < kWarmChords.size(); ++c) {
        const Chord& chord = kWarmChords[c];
        for (int e = 0; e < eighthsPerChord; ++e) {
            const int step = kPattern[e % kPattern.size()];
            const int midi = step < 4 ? chord.tones[step] + 12 : chord.tones[0] + 24;
            const float accent = (e % 2 == 0) ? 0.5f : 0.38f;
            const float pan = (e % 2 == 0) ? -0.35f : 0.35f;
            const float start = (c * eighthsPerChord + e) * eighth;
            PlayPluck(loop, {start, eighth * 2.0f, static_cast<float>(midi), accent, pan}, seed++);
        }
    }
}

// Bass on the root with a push on the fifth, a soft pad underneath and shaker off-beats.
void PlayWarmGroove(Loop& loop, Tempo tempo) {
    const float beat = tempo.SecondsPerBeat();
    std::uint32_t seed = 500;
    for (std::size_t c = 0; c < kWarmChords.size(); ++c) {
        const Chord& chord = kWarmChords[c];
        const float chordStart = c * kBarsPerChord * kBeatsPerBar * beat;
        for (std::size_t v = 0; v < chord.tones.size(); ++v) {
            const float pan = -0.5f + 0.33f * static_cast<float>(v);
            PlayPad(loop, {chordStart, kBarsPerChord * kBeatsPerBar * beat - 0.3f,
                           static_cast<float>(chord.tones[v]), 0.06f, pan});
        }
        for (int bar = 0; bar < kBarsPerChord; ++bar) {
            const float barStart = chordStart + bar * kBeatsPerBar * beat;
            const float root = static_cast<float>(chord.root);
            PlayBass(loop, {barStart, 1.4f * beat, root, 0.55f, 0.0f});
            PlayBass(loop, {barStart + 1.5f * beat, 0.45f * beat, root + 7.0f, 0.4f, 0.0f});
            PlayBass(loop, {barStart + 2.0f * beat, 1.4f * beat, root, 0.5f, 0.0f});
            PlayBass(loop, {barStart + 3.5f * beat, 0.45f * beat, root + 12.0f, 0.35f, 0.0f});
            for (int b = 0; b < kBeatsPerBar; ++b) {
                PlayShaker(loop, {barStart + (b + 0.5f) * beat, 0.06f, 0.0f, 0.07f, 0.4f}, seed++);
            }
        }
    }
}

}  // namespace

Loop ComposeRelaxedTrack() {
    const Tempo tempo{90.0f};
    Loop loop(tempo.LoopFrames(LoopBeats(kRelaxedChords.size())));
    PlayRelaxedChords(loop, tempo);
    PlayRelaxedMelody(loop, tempo);
    loop.AddRoom(0.35f);
    NormalisePeak({&loop.Left(), &loop.Right()}, kMusicPeak);
    return loop;
}

Loop ComposeWarmTrack() {
    const Tempo tempo{100.0f};
    Loop loop(tempo.LoopFrames(LoopBeats(kWarmChords.size())));
    PlayWarmArpeggio(loop, tempo);
    PlayWarmGroove(loop, tempo);
    loop.AddRoom(0.25f);
    NormalisePeak({&loop.Left(), &loop.Right()}, kMusicPeak);
    return loop;
}

const std::vector<TrackRecipe>& AllTracks() {
    static const std::vector<TrackRecipe> tracks{
        {"relaxed_loop.wav", ComposeRelaxedTrack},
        {"warm_loop.wav", ComposeWarmTrack},
    };
    return tracks;
}

}  // namespace soundgen
