// The sound-effects switch and the two music buttons. Each choice takes effect at once
// and is saved, so the next start-up brings it back.
#include "engine/engine.h"
#include "state/PreferenceKeys.h"
#include "state/SingleTon.h"
#include "title/FirstScene.h"

namespace {
constexpr engine::Color kPressedGrey{166, 166, 166};

void saveMusicSetting(const SingleTon& shared) { engine::preferences().setBool(pref::kBgm, shared.musicMuted); }

const char* trackFile(int track) { return track == 1 ? kMusicTrack1 : kMusicTrack2; }
}  // namespace

void FirstScene::SoundTouch_Began() {
    if (soundButton->boundingBox().contains(touchBeganPos) && !soundPressed) {
        soundPressed = true;
        soundButton->setColor(kPressedGrey);
    }
}

// Muting is silent; unmuting clicks, so the player hears that effects are back.
void FirstScene::SoundTouch_End() {
    auto* shared = SingleTon::getInstance();
    if (soundButton->boundingBox().contains(touchEndedPos) && soundPressed) {
        if (!shared->effectsMuted) {
            soundOffMark->setOpacity(255);
            shared->effectsMuted = true;
            engine::preferences().setBool(pref::kSound, true);
        } else {
            shared->effectsMuted = false;
            engine::preferences().setBool(pref::kSound, false);
            soundOffMark->setOpacity(0);
            shared->playEffect(1);
        }
    }
    soundPressed = false;
    soundButton->setColor(shared->palette[2]);
}

// Button 1 is tested first; button 2 only when button 1 was not pressed.
void FirstScene::BGMTouch_Began() {
    if (bgmButton1->boundingBox().contains(touchBeganPos) && !bgmPressed1) {
        bgmPressed1 = true;
        bgmButton1->setColor(kPressedGrey);
    } else if (bgmButton2->boundingBox().contains(touchBeganPos) && !bgmPressed2) {
        bgmPressed2 = true;
        bgmButton2->setColor(kPressedGrey);
    }
}

// The button of the playing track turns the music off, the button of a silent track
// starts that track. The chosen track is saved after every touch the title owns.
void FirstScene::BGMTouch_End() {
    auto* shared = SingleTon::getInstance();
    int fired = 0;
    if (bgmButton1->boundingBox().contains(touchEndedPos) && bgmPressed1) {
        fired = 1;
    } else if (bgmButton2->boundingBox().contains(touchEndedPos) && bgmPressed2) {
        fired = 2;
    }
    if (fired != 0) {
        if (shared->bgmNumber == fired && !shared->musicMuted) {
            musicOff(fired);
        } else if (shared->bgmNumber == fired) {
            musicOn(fired);
        } else {
            switchToTrack(fired);
        }
        shared->playEffect(1);
    }
    engine::preferences().setInteger(pref::kBgmNumber, shared->bgmNumber);
    bgmButton1->setColor(shared->palette[3]);
    bgmPressed1 = false;
    bgmButton2->setColor(shared->palette[10]);
    bgmPressed2 = false;
}

void FirstScene::musicOff(int track) {
    auto* shared = SingleTon::getInstance();
    auto& audio = engine::audio();
    offMarkOf(track)->setOpacity(255);
    shared->musicMuted = true;
    saveMusicSetting(*shared);
    audio.setMusicVolume(0.0f);
    audio.stopMusic();
    engine::log(kGameLogTag, "bgm1 소리안나옴");
}

// The music was off on this very track: start it again.
void FirstScene::musicOn(int track) {
    auto* shared = SingleTon::getInstance();
    auto& audio = engine::audio();
    shared->bgmNumber = track;
    shared->musicMuted = false;
    saveMusicSetting(*shared);
    audio.setMusicVolume(volumeOf(track));
    offMarkOf(track)->setOpacity(0);
    offMarkOf(3 - track)->setOpacity(255);
    audio.playMusic(trackFile(track), true);
    engine::log(kGameLogTag, "bgm 소리나옴");
}

// Another track was chosen (or the music was off on the other track).
void FirstScene::switchToTrack(int track) {
    auto* shared = SingleTon::getInstance();
    auto& audio = engine::audio();
    shared->bgmNumber = track;
    shared->musicMuted = false;
    audio.stopMusic();
    saveMusicSetting(*shared);
    audio.setMusicVolume(volumeOf(track));
    offMarkOf(track)->setOpacity(0);
    offMarkOf(3 - track)->setOpacity(255);
    audio.playMusic(trackFile(track), true);
}

engine::ImageNode* FirstScene::offMarkOf(int track) const { return track == 1 ? bgmOffMark1 : bgmOffMark2; }

float FirstScene::volumeOf(int track) const {
    const auto* shared = SingleTon::getInstance();
    return track == 1 ? shared->musicVolume : shared->musicVolume2;
}
