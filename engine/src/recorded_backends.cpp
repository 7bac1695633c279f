// Real backends with a record beside them (recorded_backends.h). The record comes
// first: a message box that blocks until it is closed is already in the dump.
#include "engine/recorded_backends.h"

namespace engine {

void RecordedAudio::playMusic(const std::string& file, bool loop) {
    record_.playMusic(file, loop);
    if (player_) player_->playMusic(file, loop);
}

void RecordedAudio::stopMusic() {
    record_.stopMusic();
    if (player_) player_->stopMusic();
}

void RecordedAudio::setMusicVolume(float volume) {
    record_.setMusicVolume(volume);
    if (player_) player_->setMusicVolume(volume);
}

void RecordedAudio::preloadEffect(const std::string& file) {
    record_.preloadEffect(file);
    if (player_) player_->preloadEffect(file);
}

void RecordedAudio::playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) {
    record_.playEffect(file, loop, pitch, pan, gain);
    if (player_) player_->playEffect(file, loop, pitch, pan, gain);
}

void RecordedAudio::holdAll() {
    if (player_) player_->holdAll();
}

void RecordedAudio::releaseAll() {
    if (player_) player_->releaseAll();
}

void RecordedSystemUi::showMessageBox(const std::string& title, const std::string& message) {
    record_.showMessageBox(title, message);
    if (shower_) shower_->showMessageBox(title, message);
}

void RecordedSystemUi::openUrl(const std::string& url) {
    record_.openUrl(url);
    if (shower_) shower_->openUrl(url);
}

}  // namespace engine
