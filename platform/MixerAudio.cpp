#include "platform/MixerAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/SoundLevels.h"

namespace platform {

static_assert(kFullMixerVolume == MIX_MAX_VOLUME, "the levels are SDL_mixer's volumes");

namespace {
// The sound device's buffer in sample frames: 256 at 44.1 kHz is 5.8 ms. Closing the
// device waits out the buffer being played and then two buffers more, so 1024 frames
// held the end of the game up by about 70 ms; 256 by under 20. A short buffer also
// lets an effect start sooner after the touch that plays it.
constexpr int kDeviceBufferFrames = 256;
}

void MixerAudio::ChunkDeleter::operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
void MixerAudio::MusicDeleter::operator()(Mix_Music* m) const { Mix_FreeMusic(m); }

MixerAudio::MixerAudio() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            engine::log("platform", "no sound device, playing silently: %s", SDL_GetError());
            return;
        }
        startedAudioSubsystem_ = true;
    }
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, kDeviceBufferFrames) != 0) {
        engine::log("platform", "no sound device, playing silently: %s", Mix_GetError());
        return;
    }
    Mix_AllocateChannels(kEffectChannels);
    open_ = true;
}

MixerAudio::~MixerAudio() {
    if (open_) {
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
        music_.reset();
        effects_.clear();
        Mix_CloseAudio();
    }
    Mix_Quit();
    if (startedAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::playMusic(const std::string& file, bool loop) {
    if (!open_) return;
    Mix_HaltMusic();
    const std::string path = engine::resourcePath(file);
    music_.reset(Mix_LoadMUS(path.c_str()));
    if (!music_) {
        engine::log("platform", "cannot play the music %s: %s", file.c_str(), Mix_GetError());
        return;
    }
    Mix_PlayMusic(music_.get(), loop ? -1 : 1);
    // Started while the window is hidden: it starts from its beginning when shown.
    if (held_) Mix_PauseMusic();
}

void MixerAudio::stopMusic() {
    if (open_) Mix_HaltMusic();
}

void MixerAudio::holdAll() {
    if (!open_ || held_) return;
    held_ = true;
    Mix_PauseMusic();
    Mix_Pause(-1);
}

void MixerAudio::releaseAll() {
    if (!open_ || !held_) return;
    held_ = false;
    Mix_ResumeMusic();
    Mix_Resume(-1);
}

void MixerAudio::setMusicVolume(float volume) {
    if (open_) Mix_VolumeMusic(mixerVolume(volume));
}

void MixerAudio::preloadEffect(const std::string& file) { effect(file); }

Mix_Chunk* MixerAudio::effect(const std::string& file) {
    if (!open_) return nullptr;
    auto found = effects_.find(file);
    if (found != effects_.end()) return found->second.get();
    // A file that cannot be read is remembered as null, so it is reported only once.
    Mix_Chunk* chunk = Mix_LoadWAV(engine::resourcePath(file).c_str());
    if (!chunk) engine::log("platform", "cannot load the sound %s: %s", file.c_str(), Mix_GetError());
    effects_[file].reset(chunk);
    return chunk;
}

void MixerAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    // A hidden window makes no sound.
    if (!open_ || held_) return;
    if (pitch != 1.0f && !pitchReported_) {
        engine::log("platform", "sound pitch %.2f is not supported; playing as recorded", pitch);
        pitchReported_ = true;
    }
    Mix_Chunk* chunk = effect(file);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) return;  // every channel busy: this effect is skipped
    Mix_Volume(channel, mixerVolume(gain));
    PanLevels levels = panLevels(pan);
    Mix_SetPanning(channel, static_cast<Uint8>(levels.left), static_cast<Uint8>(levels.right));
}

}  // namespace platform
