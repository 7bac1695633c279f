// Synthesises the game's sound effects into the resource folder and its two music loops
// (as WAV, for the MP3 encoder) into a second folder.
#include <cstdio>
#include <string>

#include "sound/Effects.h"
#include "sound/Tracks.h"
#include "sound/Wav.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: soundgen <effects folder> <music wav folder>\n");
        return 2;
    }
    const std::string effectsFolder = argv[1];
    const std::string musicFolder = argv[2];
    bool allWritten = true;
    for (const soundgen::EffectRecipe& effect : soundgen::AllEffects()) {
        allWritten =
            soundgen::WriteWav(effectsFolder + "/" + effect.fileName, 1, effect.make()) && allWritten;
    }
    for (const soundgen::TrackRecipe& track : soundgen::AllTracks()) {
        soundgen::Loop loop = track.compose();
        const auto stereo = soundgen::Interleave(loop.Left(), loop.Right());
        allWritten = soundgen::WriteWav(musicFolder + "/" + track.wavName, 2, stereo) && allWritten;
    }
    return allWritten ? 0 : 1;
}
