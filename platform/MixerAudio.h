// MixerAudio: music and sound effects through SDL_mixer (MP3 and WAV from the resource
// folder). Without a sound device it stays silent: one log line, then every call does
// nothing, so the game runs the same on a machine with no sound.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "platform/SoundLevels.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace platform {

class MixerAudio : public engine::Audio {
public:
    // Opens the default sound device (SDL's audio subsystem is started here if needed).
    MixerAudio();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    bool deviceOpen() const { return open_; }

    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    void preloadEffect(const std::string& file) override;
    void playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void holdAll() override;
    void releaseAll() override;
    bool held() const { return held_; }

private:
    struct ChunkDeleter {
        void operator()(Mix_Chunk* c) const;
    };
    struct MusicDeleter {
        void operator()(Mix_Music* m) const;
    };

    Mix_Chunk* effect(const std::string& file);

    bool open_ = false;
    bool startedAudioSubsystem_ = false;
    bool pitchReported_ = false;
    bool held_ = false;
    std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkDeleter>> effects_;
    std::unique_ptr<Mix_Music, MusicDeleter> music_;
};

}  // namespace platform
