// The quarvo program: the game in a desktop window.
#include <SDL.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/QuarvoApp.h"
#include "engine/engine.h"
#include "platform/DesktopLoop.h"
#include "platform/DesktopSystemUi.h"
#include "platform/DesktopWindow.h"
#include "platform/MixerAudio.h"

namespace {

constexpr engine::Size kDesignShape{640.0f, 1136.0f};
constexpr int kExitNoDisplay = 1;

platform::SurfaceBits surfaceBits() {
    QuarvoApp::SurfaceAttributes a = QuarvoApp::surfaceAttributes();
    return {a.red, a.green, a.blue, a.alpha, a.depth, a.stencil};
}

// Starts the engine for a window: real sound, the desktop's message box and browser,
// the screen taken from the window's drawable size at launch.
void startWindowedGame(platform::DesktopWindow& window) {
    engine::RuntimeConfig config;
    config.resourceDir = QUARVO_DEFAULT_RESOURCE_DIR;
    config.screen = window.drawableSize();
    config.audio = std::make_unique<platform::MixerAudio>();
    config.systemUi = std::make_unique<platform::DesktopSystemUi>(window.window());
    engine::startRuntime(std::move(config));
}

int runWindowed() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quarvo: no display (%s); run with --headless to play without a window\n",
                     SDL_GetError());
        return kExitNoDisplay;
    }
    auto window = platform::DesktopWindow::open(QuarvoApp::kViewName, kDesignShape, surfaceBits());
    if (!window) {
        SDL_Quit();
        return kExitNoDisplay;
    }
    startWindowedGame(*window);
    QuarvoApp& app = nativeEntry();
    app.onLaunch();
    platform::runDesktopLoop(*window, {[&app] { app.onEnterBackground(); }, [&app] { app.onEnterForeground(); }});
    // The engine's bitmaps and sounds go before the window and SDL itself.
    engine::stopRuntime();
    window.reset();
    SDL_Quit();
    return 0;
}

}  // namespace

int main() { return runWindowed(); }
