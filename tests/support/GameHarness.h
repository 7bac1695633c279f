// A small fixture that runs the whole game headless through a headless::Session: a fresh
// engine runtime with the recording backends, a temporary preference file, a fixed seed,
// and the launch of the app (title first). Tests then touch, wait and press back as a
// player would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/engine.h"
#include "game/DesignSize.h"
#include "headless/Session.h"
#include "state/SingleTon.h"
#include "support/TempFolder.h"

class GameHarness : public ::testing::Test {
protected:
    void SetUp() override {
        prefsFile_ = (dir_ / "prefs.json").string();
        engine::setLogMuted(true);
    }

    void TearDown() override {
        shutDown();
    }

    // Starts the app as a player opening it (the preference file is kept across calls,
    // so calling it again is an app restart).
    void launch(std::uint32_t seed = 1, engine::Size screen = kDesignSize) {
        shutDown();
        engine::clearLog();
        headless::SessionOptions options;
        options.resourceDir = QUARVO_TEST_RESOURCE_DIR;
        options.preferencesFile = prefsFile_;
        options.seed = seed;
        options.screen = screen;
        session_.start(options);
    }

    void shutDown() { session_.stop(); }

    // --- a player's hands ---
    void down(float x, float y, int id = 0) { engine::eventDispatcher().touchBegan(id, {x, y}); }
    void move(float x, float y, int id = 0) { engine::eventDispatcher().touchMoved(id, {x, y}); }
    void up(float x, float y, int id = 0) { engine::eventDispatcher().touchEnded(id, {x, y}); }
    void cancel(float x, float y, int id = 0) { engine::eventDispatcher().touchCancelled(id, {x, y}); }
    void tap(float x, float y) { down(x, y); up(x, y); }
    void tap(engine::Point p) { tap(p.x, p.y); }
    void back() { engine::eventDispatcher().keyReleased(engine::KeyCode::Back); }
    void wait(float seconds) { engine::director().advance(seconds); }
    // Steps frames until no finite action runs, no fade runs and no request is out
    // (at most `limit` simulated seconds), exactly as the headless mode's `settle` does:
    // while a request is out the simulated clock does not run ahead of real time.
    // Returns false when it never settled.
    bool settle(float limit = 60.0f) { return session_.settle(limit); }

    // The first layer of the running scene, as the given type (null if it is another).
    template <class T>
    T* layerAs() const {
        auto* scene = engine::director().runningScene();
        if (!scene || scene->children().empty()) return nullptr;
        return dynamic_cast<T*>(scene->children().front().get());
    }

    // --- what the player saw and heard ---
    engine::RecordingAudio& audioCalls() { return *engine::recordingAudio(); }
    engine::RecordingSystemUi& ui() { return *engine::recordingSystemUi(); }
    // How often the sound effect `file` was played.
    int effectPlays(const std::string& file) {
        int n = 0;
        for (const auto& call : audioCalls().calls()) n += call.op == "playEffect" && call.file == file;
        return n;
    }
    bool logged(const std::string& text) const {
        for (const auto& line : engine::logLines())
            if (line.text == text) return true;
        return false;
    }
    int loggedCount(const std::string& text) const {
        int n = 0;
        for (const auto& line : engine::logLines()) n += line.text == text;
        return n;
    }
    const std::string& prefsFile() const { return prefsFile_; }
    const std::filesystem::path& tempDir() const { return dir_; }

private:
    headless::Session session_;
    TempFolder folder_{"test"};
    const std::filesystem::path& dir_ = folder_.path();
    std::string prefsFile_;
};
