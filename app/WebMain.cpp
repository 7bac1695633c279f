// The quarvo page: the game in a browser canvas. The page's script (web/pre.js) has read
// the saved settings back from the browser's storage and leaves the launch options (the
// seed, the ranking server, the More games address) in Module.quarvoLaunch. The browser owns the frame
// timing: each animation frame runs one pass of the same loop the desktop runs, and
// while the game sleeps (the same picture, nothing running) the animation frames stop
// until an input, a page event or a window change wakes it.
#include <SDL.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/DesignSize.h"
#include "app/LaunchOptions.h"
#include "game/QuarvoApp.h"
#include "board/AdmobWrapper.h"
#include "engine/engine.h"
#include "headless/StateDump.h"
#include "platform/DesktopLoop.h"
#include "platform/DesktopWindow.h"
#include "platform/web/WebAudio.h"
#include "platform/web/WebJavaBridge.h"
#include "platform/web/WebPageEvents.h"
#include "platform/web/WebStorage.h"
#include "platform/web/WebSystemUi.h"

namespace {

constexpr const char* kWebResourceDir = "/resources";
// The most one start-up step may take before it hands the page back to the browser: a
// phone is several times slower than this machine, and a task of the page that runs
// past 50 ms there keeps the player's touches waiting.
constexpr double kStepBudgetMs = 4.0;

// What lives from the launch to the end of the page: main() returns at once and the
// browser calls back into these.
struct WebGame {
    app::LaunchOptions options;
    std::unique_ptr<platform::DesktopWindow> window;
    platform::AppHooks hooks;
    std::unique_ptr<platform::LoopPasses> loop;
    std::vector<std::string> imagesToLoad;  // the start's image loading, the next first
    std::vector<std::string> fontsToWarm;   // the same for the fonts
};
std::unique_ptr<WebGame> game;
// The animation frames are stopped because the game sleeps.
bool asleep = false;
// The first picture has been drawn and the page shows the canvas.
bool pictureShown = false;
// The runtime owns the audio; this is only the way to tell it that a music file came.
platform::WebAudio* webAudio = nullptr;

// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, tellPageGameEnded, (), {
    if (Module.quarvoEnded) Module.quarvoEnded();
});
// clang-format on

// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, tellPageGameFailed, (const char* reason), {
    if (Module.quarvoFailed) Module.quarvoFailed(UTF8ToString(reason));
});
// clang-format on

// clang-format off
EM_JS(void, tellPagePictureReady, (), {
    if (Module.quarvoPictureReady) Module.quarvoPictureReady();
});
// clang-format on

// Sends the drawing commands made so far to the GPU process, which then works through
// them (the shaders' compiles, the pictures' uploads) while the page goes on, instead of
// when the first picture is shown.
// clang-format off
EM_JS(void, sendDrawingCommands, (), {
    if (typeof GLctx !== "undefined" && GLctx) GLctx.flush();
});
// clang-format on

// Makes the drawing surface (WebGL) on the canvas, which SDL's window has sized: making
// it is a long moment, here in a task of its own, and SDL's renderer takes it over in
// the next (the module is linked with GL_PREINITIALIZED_CONTEXT). The alpha channel is
// the one the game asks for; the game draws in 2D and uses no depth or stencil buffer,
// so the surface has none. Without WebGL nothing is made here, and making the renderer
// fails and says so.
// clang-format off
EM_JS(void, makeDrawingSurface, (), {
    if (Module.preinitializedWebGLContext) return;
    try {
        var surface = Module.canvas.getContext("webgl", {alpha: true, depth: false, stencil: false, antialias: false});
        if (surface) Module.preinitializedWebGLContext = surface;
    } catch (error) {
        console.log("no drawing surface: " + (error && error.message || error));
    }
});
// clang-format on

// The tab keeps the page's own title: SDL would put the game's view name there.
// clang-format off
EM_JS(void, keepPageTitle, (), {
    if (Module.quarvoPageTitle) document.title = Module.quarvoPageTitle;
});
EM_JS(void, notePageTitle, (), {
    Module.quarvoPageTitle = document.title;
});
// clang-format on

// One launch option the page's script left, as a string to free(); null when it has none.
// clang-format off
EM_JS(char*, pageLaunchValue, (const char* name), {
    var value = Module.quarvoLaunch ? Module.quarvoLaunch[UTF8ToString(name)] : undefined;
    return typeof value === "string" ? stringToNewUTF8(value) : 0;
});
// clang-format on

std::optional<std::string> pageOption(const char* name) {
    std::unique_ptr<char, decltype(&std::free)> value(pageLaunchValue(name), &std::free);
    if (!value) return std::nullopt;
    return std::string(value.get());
}

// The page's options, by the rules of the desktop's command line; false with a message
// for a seed that is not one.
bool readPageOptions(app::LaunchOptions& options, std::string& error) {
    if (const auto seed = pageOption("seed")) {
        if (!app::parseSeed(*seed, options.seed)) {
            error = "the seed wants a whole number from 0 to " + std::to_string(app::kMaxSeed) + ", not '" + *seed + "'";
            return false;
        }
        options.seedGiven = true;
    }
    options.rankingUrl = pageOption("rankingUrl");
    options.moreGamesUrl = pageOption("moreGamesUrl");
    return true;
}

platform::SurfaceBits surfaceBits() {
    QuarvoApp::SurfaceAttributes a = QuarvoApp::surfaceAttributes();
    return {a.red, a.green, a.blue, a.alpha, a.depth, a.stencil};
}

void wake() {
    if (!asleep || !game || !game->loop) return;
    asleep = false;
    emscripten_resume_main_loop();
}

// Every SDL event (input, window, focus) is pushed from the page's own
// handler: the loop wakes up for it there.
int wakeOnEvent(void*, SDL_Event*) {
    wake();
    return 1;
}

void framePass() {
    const bool firstPicture = game->loop->framesDrawn() == 0;
    if (game->loop->pass()) {
        if (firstPicture && game->loop->framesDrawn() > 0) {
            pictureShown = true;
            tellPagePictureReady();
        }
        if (!game->loop->wantsFrames()) {
            asleep = true;
            emscripten_pause_main_loop();
        }
        return;
    }
    // Back from the title ends the game, as on a phone; the page offers a fresh start.
    asleep = false;
    emscripten_cancel_main_loop();
    game->loop.reset();
    tellPageGameEnded();
}

void onPageHidden(bool hidden) {
    if (!game || !game->loop) return;
    game->loop->setPageHidden(hidden);
    if (!hidden) wake();
}

void startEngine(const app::LaunchOptions& options) {
    engine::RuntimeConfig config;
    config.resourceDir = kWebResourceDir;
    config.preferencesFile = platform::kWebPreferencesFile;
    config.randomSeed = options.seed;
    config.screen = game->window->drawableSize();
    auto audio = std::make_unique<platform::WebAudio>();
    webAudio = audio.get();
    config.audio = std::move(audio);
    config.systemUi = std::make_unique<platform::WebSystemUi>();
    config.recordRealBackends = true;
    engine::startRuntime(std::move(config));
    platform::connectWebStorage();
    platform::registerWebJavaReceivers(engine::javaBridge(), kActivityClassPath);
}

// The resource folder's files ending in `extension`, by resource name ("fonts/x.ttf"),
// sorted so that the next one is the last: the start steps take them from the back.
std::vector<std::string> resourceFiles(const char* extension) {
    std::vector<std::string> names;
    std::error_code error;
    const std::filesystem::path root(kWebResourceDir);
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == extension) names.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

bool loadSomeImages() {
    const double start = emscripten_get_now();
    while (!game->imagesToLoad.empty() && emscripten_get_now() - start < kStepBudgetMs) {
        engine::loadImage(game->imagesToLoad.back());
        game->imagesToLoad.pop_back();
    }
    return game->imagesToLoad.empty();
}

// One font file per task: the first label in a font would otherwise start the font
// renderer and read the file in the middle of building the title.
bool warmNextFont() {
    if (!game->fontsToWarm.empty()) {
        engine::warmFont(game->fontsToWarm.back());
        game->fontsToWarm.pop_back();
    }
    return game->fontsToWarm.empty();
}

bool makeSurfaceStep() {
    makeDrawingSurface();
    return true;
}

// SDL's renderer on the drawing surface: a long moment of its own.
bool makeRendererStep() {
    const bool made = game->window->makeRenderer();
    keepPageTitle();  // SDL names the window again as it makes the surface
    if (made) return true;
    tellPageGameFailed("no drawing surface (WebGL) in this browser");
    game.reset();  // nothing more starts
    return true;
}

bool startEngineStep() {
    startEngine(game->options);
    // The pictures go into the engine's image cache ahead of the first scene, a few per
    // task; the scenes then find them decoded.
    game->imagesToLoad = resourceFiles(".png");
    game->fontsToWarm = resourceFiles(".ttf");
    return true;
}

bool buildTitleStep() {
    QuarvoApp& app = nativeEntry();
    app.onLaunch();
    game->hooks = {[&app] { app.onEnterBackground(); }, [&app] { app.onEnterForeground(); }};
    game->loop = std::make_unique<platform::LoopPasses>(*game->window, game->hooks);
    return true;
}

// Hidden from the player (the page shows the canvas with the first picture), so that
// the first picture shown finds its textures and drawing routines ready.
bool rehearseStep() { return game->loop->rehearseFirstPicture(kStepBudgetMs); }

bool startFramesStep() {
    // 0: the browser's animation frames set the pace; the page lives on between them.
    SDL_AddEventWatch(wakeOnEvent, nullptr);
    platform::listenToPage(onPageHidden);
    emscripten_set_main_loop(framePass, 0, 0);
    return true;
}

// The start after main(), one step per task, each step done when it says so: the
// drawing surface, the renderer, the engine, the pictures, the fonts, the title scene,
// its first picture drawn unseen, then the frame loop.
using StartStep = bool (*)();
constexpr StartStep kStartSteps[] = {makeSurfaceStep, makeRendererStep, startEngineStep, loadSomeImages,
                                     warmNextFont,    buildTitleStep,   rehearseStep,    startFramesStep};
std::size_t nextStartStep = 0;

void runStartStep(void*) {
    if (!game) return;
    if (kStartSteps[nextStartStep]()) ++nextStartStep;
    if (!game) return;  // the step failed and said so
    sendDrawingCommands();
    if (nextStartStep < std::size(kStartSteps)) emscripten_async_call(runStartStep, nullptr, 0);
}

}  // namespace

// window.quarvoDump(): the headless dump of the running game, as JSON text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quarvo_dump() {
    static std::string text;
    // The headless "dump" text, with the count of pictures the page has drawn; none
    // until the player sees the game (the start builds it over several tasks).
    if (!engine::runtimeStarted() || !pictureShown) {
        text = "null";
        return text.c_str();
    }
    nlohmann::json state = headless::dumpState();
    // The page draws only the frames that differ; "frames" counts the steps.
    state["frame"]["drawn"] = game && game->loop ? game->loop->framesDrawn() : 0;
    text = state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return text.c_str();
}

// The page has written a music file into the resource folder (the music comes after
// the game's start): a track waiting for it starts now.
extern "C" EMSCRIPTEN_KEEPALIVE void quarvo_music_arrived(const char* file) {
    if (webAudio && file && engine::runtimeStarted()) webAudio->musicArrived(file);
}

int main() {
    app::LaunchOptions options;
    std::string error;
    if (!readPageOptions(options, error)) {
        engine::log("main", "bad page options: %s", error.c_str());
        tellPageGameFailed(error.c_str());
        return 1;
    }
    app::applySettingOverrides(options);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        tellPageGameFailed(SDL_GetError());
        return 1;
    }
    game = std::make_unique<WebGame>();
    notePageTitle();
    game->window = platform::DesktopWindow::openWithoutRenderer(QuarvoApp::kViewName, kDesignSize, surfaceBits());
    keepPageTitle();
    if (!game->window) {
        tellPageGameFailed("no drawing surface (WebGL) in this browser");
        return 1;
    }
    // The rest of the start runs in short tasks of its own: the page stays responsive
    // between making the drawing surface and showing the first scene.
    game->options = options;
    sendDrawingCommands();
    emscripten_async_call(runStartStep, nullptr, 0);
    return 0;
}
