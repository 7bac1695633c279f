/*
 * Passes the engine's audio calls on to the page's JavaScript player and keeps only a little state
 * here: whether sound is held, whether a pitch was reported and which track waits for its file.
 * Levels are worked out on this side, so the page receives plain factors. Failures come back
 * through quarvo_sound_failed, which only logs them. A track whose file is absent is remembered by
 * playMusic, and musicArrived runs playMusic again for it.
 */
#include "platform/web/WebAudio.h"

#include <emscripten/emscripten.h>

#include <filesystem>
#include <system_error>

#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/SoundLevels.h"

namespace {

// The page's player (web/sound.js); JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, soundBegin, (int channels), {
    Module.quarvoSound.begin(channels);
});
EM_JS(void, soundEnd, (), {
    Module.quarvoSound.end();
});
// UTF8ToString copies the text during the call, so the callers' c_str() pointers need not outlive
// it.
EM_JS(void, soundPlayMusic, (const char* file, const char* path, int loop), {
    Module.quarvoSound.playMusic(UTF8ToString(file), UTF8ToString(path), loop !== 0);
});
EM_JS(void, soundStopMusic, (), {
    Module.quarvoSound.stopMusic();
});
EM_JS(void, soundSetMusicLevel, (double level), {
    Module.quarvoSound.setMusicLevel(level);
});
EM_JS(void, soundPreload, (const char* file, const char* path), {
    Module.quarvoSound.preload(UTF8ToString(file), UTF8ToString(path));
});
EM_JS(void, soundPlayEffect, (const char* file, const char* path, int loop, double level, double left, double right), {
    Module.quarvoSound.playEffect(UTF8ToString(file), UTF8ToString(path), loop !== 0, level, left, right);
});
EM_JS(void, soundHold, (int held), {
    Module.quarvoSound.hold(held !== 0);
});
// clang-format on

// SDL_mixer's volume steps, so a level sounds as on the desktop.
double levelOf(float gain) { return static_cast<double>(platform::mixerVolume(gain)) / platform::kFullMixerVolume; }

}  // namespace

// The page's player could not read a file, or the browser has no sound to give.
extern "C" EMSCRIPTEN_KEEPALIVE void quarvo_sound_failed(const char* file, const char* reason, int music) {
    // A null or empty file name means that sound as a whole failed, not one file.
    if (!file || !*file) {
        engine::log("platform", "no sound device, playing silently: %s", reason ? reason : "");
    } else if (music) {
        engine::log("platform", "cannot play the music %s: %s", file, reason ? reason : "");
    } else {
        engine::log("platform", "cannot load the sound %s: %s", file, reason ? reason : "");
    }
}

namespace platform {

WebAudio::WebAudio() { soundBegin(kEffectChannels); }

WebAudio::~WebAudio() { soundEnd(); }

void WebAudio::playMusic(const std::string& file, bool loop) {
    soundStopMusic();
    // The newest request wins: a track still waiting is forgotten, so its late arrival cannot
    // replace this one.
    waitingMusic_.clear();
    const std::string path = engine::resourcePath(file);
    std::error_code missing;
    // With an error_code, exists() returns false instead of throwing, so a failed check also makes
    // the track wait.
    if (!std::filesystem::exists(path, missing)) {
        waitingMusic_ = file;
        waitingMusicLoops_ = loop;
        return;
    }
    soundPlayMusic(file.c_str(), path.c_str(), loop ? 1 : 0);
}

void WebAudio::stopMusic() {
    waitingMusic_.clear();
    soundStopMusic();
}

void WebAudio::musicArrived(const std::string& file) {
    // playMusic clears the wait once the file is there, so naming the same file again does not
    // restart the music.
    if (!waitingMusic_.empty() && waitingMusic_ == file) playMusic(file, waitingMusicLoops_);
}

void WebAudio::setMusicVolume(float volume) { soundSetMusicLevel(levelOf(volume)); }

void WebAudio::preloadEffect(const std::string& file) {
    soundPreload(file.c_str(), engine::resourcePath(file).c_str());
}

void WebAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    // A hidden page makes no sound.
    if (held_) return;
    if (pitch != 1.0f && !pitchReported_) {
        engine::log("platform", "sound pitch %.2f is not supported; playing as recorded", pitch);
        pitchReported_ = true;
    }
    // Pan 0.5 and gain 0.3 send level 38/128, left 128/255 and right 1.
    PanLevels levels = panLevels(pan);
    soundPlayEffect(file.c_str(), engine::resourcePath(file).c_str(), loop ? 1 : 0, levelOf(gain),
                    levels.left / 255.0, levels.right / 255.0);
}

void WebAudio::holdAll() {
    if (held_) return;
    held_ = true;
    soundHold(1);
}

void WebAudio::releaseAll() {
    if (!held_) return;
    held_ = false;
    soundHold(0);
}

}  // namespace platform
