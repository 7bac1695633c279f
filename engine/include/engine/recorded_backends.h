// Recorded backends: a real audio or system-UI backend with the same record beside it
// that the recording backends keep, so that a page's dump shows the sounds and the
// message boxes of a real run just as a headless dump does.
#pragma once

#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/system_ui.h"

namespace engine {

// Every call is kept in `record()`, then passed on to the backend that plays.
class RecordedAudio : public Audio {
public:
    explicit RecordedAudio(std::unique_ptr<Audio> player) : player_(std::move(player)) {}
    void playMusic(const std::string& file, bool loop) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    void preloadEffect(const std::string& file) override;
    void playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void holdAll() override;
    void releaseAll() override;
    RecordingAudio& record() { return record_; }

private:
    RecordingAudio record_;
    std::unique_ptr<Audio> player_;
};

// Every message box and address is kept in `record()`, then shown by the real backend.
class RecordedSystemUi : public SystemUi {
public:
    explicit RecordedSystemUi(std::unique_ptr<SystemUi> shower) : shower_(std::move(shower)) {}
    void showMessageBox(const std::string& title, const std::string& message) override;
    void openUrl(const std::string& url) override;
    RecordingSystemUi& record() { return record_; }

private:
    RecordingSystemUi record_;
    std::unique_ptr<SystemUi> shower_;
};

}  // namespace engine
