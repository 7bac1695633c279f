// WebAudio: the game's music and effects in a browser, played by the browser's own Web
// Audio (web/sound.js) instead of a mixer compiled into the game: the files are decoded
// natively once, the music is one looping buffer source, each effect a one-shot source
// with its gain and its left and right levels (the same levels as the desktop's mixer,
// platform/SoundLevels.h). Nothing of the game runs to make the sound.
//
// The page makes its audio context on the player's first touchend, click or keydown,
// and suspends it while nothing sounds and while the page is hidden (holdAll), so a
// quiet page costs the machine nothing. Before the first gesture nothing sounds; the
// music asked for starts with that gesture.
#pragma once

#include <string>

#include "engine/audio.h"

namespace platform {

class WebAudio : public engine::Audio {
public:
    WebAudio();
    ~WebAudio() override;
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    void preloadEffect(const std::string& file) override;
    void playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void holdAll() override;
    void releaseAll() override;

    // The page brings the music after the game has started: a track asked for before its
    // file was there waits, and starts when its file is named here.
    void musicArrived(const std::string& file);

private:
    bool held_ = false;
    bool pitchReported_ = false;
    std::string waitingMusic_;  // empty: no track waits for its file
    bool waitingMusicLoops_ = false;
};

}  // namespace platform
