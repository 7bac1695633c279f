// Audio: background music and sound effects. File names are relative to the resource
// folder. The game talks to this interface; the desktop build plugs in an SDL_mixer
// backend, tests and the headless mode a RecordingAudio.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/recent.h"

namespace engine {

class Audio {
public:
    virtual ~Audio() = default;
    virtual void playMusic(const std::string& file, bool loop) = 0;
    virtual void stopMusic() = 0;
    // 0..1
    virtual void setMusicVolume(float volume) = 0;
    virtual void preloadEffect(const std::string& file) = 0;
    // pitch 1 = as recorded; pan -1 full left .. 1 full right; gain 0..1.
    virtual void playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) = 0;
    // The platform's, not the game's: a hidden window holds everything that sounds where
    // it is (the music's place, effects under way) and lets it go on when shown again.
    // Nothing is recorded; a backend that plays nothing has nothing to hold.
    virtual void holdAll() {}
    virtual void releaseAll() {}
};

// One call made to the audio interface.
struct AudioCall {
    std::string op;  // "playMusic", "stopMusic", "setMusicVolume", "preloadEffect", "playEffect"
    std::string file;
    bool loop = false;
    float volume = 0.0f;
    float pitch = 0.0f;
    float pan = 0.0f;
    float gain = 0.0f;
};

// Keeps the latest calls (kKeptCalls), in order, and plays nothing.
class RecordingAudio : public Audio {
public:
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    void preloadEffect(const std::string& file) override;
    void playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;

    static constexpr std::size_t kKeptCalls = 10000;

    const std::vector<AudioCall>& calls() const { return calls_.entries(); }
    // Calls older than the kept ones.
    std::size_t droppedCalls() const { return calls_.dropped(); }
    void clear() { calls_.clear(); }

private:
    Recent<AudioCall> calls_{kKeptCalls};
};

}  // namespace engine
