// A fresh headless engine per test: a runtime with a temporary preference file and a
// resource folder of our own (generated squares and a copy of the game font), so the
// engine's tests do not depend on the game's art.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "support/TempFolder.h"

namespace enginetest {

// A node kind that reports its own destruction.
class WatchedNode : public engine::Node {
public:
    explicit WatchedNode(bool* destroyed) : destroyed_(destroyed) {}
    ~WatchedNode() override {
        if (destroyed_) *destroyed_ = true;
    }
    static std::unique_ptr<WatchedNode> make(bool* destroyed) {
        return std::unique_ptr<WatchedNode>(new WatchedNode(destroyed));
    }

private:
    bool* destroyed_;
};

class WatchedScene : public engine::Scene {
public:
    explicit WatchedScene(bool* destroyed) : destroyed_(destroyed) {}
    ~WatchedScene() override {
        if (destroyed_) *destroyed_ = true;
    }
    static std::unique_ptr<WatchedScene> make(bool* destroyed) {
        std::unique_ptr<WatchedScene> scene(new WatchedScene(destroyed));
        scene->setContentSize(engine::director().visibleSize());
        return scene;
    }

private:
    bool* destroyed_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "fonts");
        writeSquare("square40x20.png", 40, 20);
        copyGameFont();
        engine::setLogMuted(true);
        engine::clearLog();
        engine::RuntimeConfig config;
        config.resourceDir = dir_.string();
        config.preferencesFile = (dir_ / "prefs.json").string();
        engine::startRuntime(std::move(config));
        engine::director().setDesignResolution({640.0f, 1136.0f});
    }

    void TearDown() override {
        engine::stopRuntime();
    }

    // A white RGB picture of the given size, saved as PNG into the resource folder.
    void writeSquare(const std::string& name, int width, int height) {
        SDL_Surface* surface = SDL_CreateRGBSurface(0, width, height, 24, 0xFF, 0xFF00, 0xFF0000, 0);
        ASSERT_NE(surface, nullptr);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
        ASSERT_EQ(IMG_SavePNG(surface, (dir_ / name).c_str()), 0);
        SDL_FreeSurface(surface);
    }

    void copyGameFont() {
        const std::filesystem::path font = std::filesystem::path(QUARVO_TEST_RESOURCE_DIR) / "fonts" / "arial.ttf";
        std::error_code ec;
        std::filesystem::copy_file(font, dir_ / "fonts" / "arial.ttf", ec);
        hasFont_ = !ec;
    }

    // A running scene to put nodes in.
    engine::Scene& runScene() {
        engine::director().runWithScene(engine::Scene::make());
        return *engine::director().runningScene();
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) engine::director().step(1.0f / 60.0f);
    }

    // A destruction flag that outlives the test body: nodes still in a scene are only
    // freed when the runtime stops in TearDown.
    bool& newFlag() { return flags_.emplace_back(false); }

    TempFolder folder_{"engine"};
    const std::filesystem::path& dir_ = folder_.path();
    bool hasFont_ = false;
    std::deque<bool> flags_;
};

}  // namespace enginetest
