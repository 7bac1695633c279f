// The recording audio backend: every call is kept in order, nothing is played.
#include "engine/audio.h"

namespace engine {

// Sets just the fields this call has; the others keep the defaults of AudioCall, so read an entry
// by its `op`.
void RecordingAudio::playMusic(const std::string& file, bool loop) {
    AudioCall c;
    c.op = "playMusic";
    c.file = file;
    c.loop = loop;
    calls_.push_back(c);
}

void RecordingAudio::stopMusic() {
    AudioCall c;
    c.op = "stopMusic";
    calls_.push_back(c);
}

// The volume is kept exactly as passed, without clamping.
void RecordingAudio::setMusicVolume(float volume) {
    AudioCall c;
    c.op = "setMusicVolume";
    c.volume = volume;
    calls_.push_back(c);
}

void RecordingAudio::preloadEffect(const std::string& file) {
    AudioCall c;
    c.op = "preloadEffect";
    c.file = file;
    calls_.push_back(c);
}

// Pitch, pan and gain are also stored unchanged, so the record shows what the caller asked for.
void RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    AudioCall c;
    c.op = "playEffect";
    c.file = file;
    c.loop = loop;
    c.pitch = pitch;
    c.pan = pan;
    c.gain = gain;
    calls_.push_back(c);
}

}  // namespace engine
