// A fresh engine runtime per test with a resource folder of the test's own: a white
// picture made here and the game font, so pixel checks know exactly what was drawn.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/engine.h"
#include "support/TempFolder.h"

namespace platformtest {

inline constexpr const char* kWhitePicture = "white100x40.png";
// Four coloured quarters (top-left red, top-right green, bottom-left blue, bottom-right
// yellow): shows which way round a picture was drawn.
inline constexpr const char* kQuartersPicture = "quarters100x40.png";
// The same, but one corner pixel is a shade darker, so it is no longer one flat colour.
inline constexpr const char* kMarkedPicture = "marked100x40.png";
inline constexpr const char* kFont = QUARVO_TEST_RESOURCE_DIR "/fonts/arial.ttf";

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeWhitePicture();
        engine::setLogMuted(true);
        startWith({640.0f, 1136.0f});
    }

    void TearDown() override {
        if (engine::runtimeStarted()) engine::stopRuntime();
    }

    void startWith(engine::Size screen) {
        engine::RuntimeConfig config;
        config.resourceDir = dir_.string();
        config.preferencesFile = (dir_ / "prefs.json").string();
        config.screen = screen;
        engine::startRuntime(std::move(config));
    }

    // Makes `scene` the running scene and returns it.
    engine::Scene* show(std::unique_ptr<engine::Scene> scene) {
        engine::Scene* raw = scene.get();
        engine::director().runWithScene(std::move(scene));
        return raw;
    }

    const std::filesystem::path& dir() const { return dir_; }

private:
    void writeWhitePicture() {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 40, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
        ASSERT_EQ(IMG_SavePNG(s, (dir_ / kWhitePicture).string().c_str()), 0);
        SDL_Rect corner{0, 0, 1, 1};
        SDL_FillRect(s, &corner, SDL_MapRGBA(s->format, 240, 240, 240, 255));
        ASSERT_EQ(IMG_SavePNG(s, (dir_ / kMarkedPicture).string().c_str()), 0);
        // The surface's first row is the picture's top.
        SDL_Rect topLeft{0, 0, 50, 20}, topRight{50, 0, 50, 20}, bottomLeft{0, 20, 50, 20}, bottomRight{50, 20, 50, 20};
        SDL_FillRect(s, &topLeft, SDL_MapRGBA(s->format, 255, 0, 0, 255));
        SDL_FillRect(s, &topRight, SDL_MapRGBA(s->format, 0, 255, 0, 255));
        SDL_FillRect(s, &bottomLeft, SDL_MapRGBA(s->format, 0, 0, 255, 255));
        SDL_FillRect(s, &bottomRight, SDL_MapRGBA(s->format, 255, 255, 0, 255));
        ASSERT_EQ(IMG_SavePNG(s, (dir_ / kQuartersPicture).string().c_str()), 0);
        SDL_FreeSurface(s);
    }

    TempFolder folder_{"platform"};
    const std::filesystem::path& dir_ = folder_.path();
};

}  // namespace platformtest
