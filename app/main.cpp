// The quarvo program: the game in a desktop window, or with --headless the same game
// with no window, driven by a script (see app/LaunchOptions.h for the options).
#include <SDL.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessMode.h"
#include "app/LaunchOptions.h"
#include "board/AdmobWrapper.h"
#include "engine/engine.h"
#include "game/DesignSize.h"
#include "game/QuarvoApp.h"
#include "platform/DesktopJavaBridge.h"
#include "platform/DesktopLoop.h"
#include "platform/DesktopSystemUi.h"
#include "platform/DesktopWindow.h"
#include "platform/LargeBlocks.h"
#include "platform/MixerAudio.h"

namespace {

constexpr int kExitNoDisplay = 1;

platform::SurfaceBits surfaceBits() {
    QuarvoApp::SurfaceAttributes a = QuarvoApp::surfaceAttributes();
    return {a.red, a.green, a.blue, a.alpha, a.depth, a.stencil};
}

// Starts the engine for a window: real sound, the desktop's message box and browser,
// the screen taken from the window's drawable size at launch.
void startWindowedGame(const app::LaunchOptions& options, platform::DesktopWindow& window) {
    engine::RuntimeConfig config;
    config.resourceDir = app::findResourceDir(options.resourceDir);
    config.preferencesFile = options.prefsFile;
    config.randomSeed = app::windowedSeed(options);
    config.screen = window.drawableSize();
    config.audio = std::make_unique<platform::MixerAudio>();
    config.systemUi = std::make_unique<platform::DesktopSystemUi>(window.window());
    engine::startRuntime(std::move(config));
    platform::registerDesktopJavaReceivers(engine::javaBridge(), kActivityClassPath);
}

int runWindowed(const app::LaunchOptions& options) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quarvo: no display (%s); run with --headless to play without a window\n",
                     SDL_GetError());
        return kExitNoDisplay;
    }
    auto window = platform::DesktopWindow::open(QuarvoApp::kViewName, kDesignSize, surfaceBits());
    if (!window) {
        SDL_Quit();
        return kExitNoDisplay;
    }
    startWindowedGame(options, *window);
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

int main(int argc, char** argv) {
    // Before the first picture: pictures and textures come and go with the scenes.
    platform::mapLargeBlocksAlone();
    std::vector<std::string> args(argv + 1, argv + argc);
    app::LaunchOptions options;
    std::string error;
    if (!app::parseLaunchOptions(args, options, error)) {
        std::cerr << "quarvo: " << engine::escapeControlBytes(error) << "\n" << app::launchUsage();
        return headless::kExitBadScript;
    }
    if (options.help) {
        std::cout << app::launchUsage();
        return 0;
    }
    app::applySettingOverrides(options);
    if (options.headless) return headless::runHeadless(options, std::cerr);
    const std::string prefs = options.prefsFile.empty() ? engine::Preferences::defaultFile() : options.prefsFile;
    if (!headless::preferencesFileUsable(prefs, std::cerr)) return headless::kExitBadPreferences;
    return runWindowed(options);
}
