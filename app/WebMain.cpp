// The quarvo page: the game in a browser canvas. The page's script (web/pre.js) has read
// the saved settings back from the browser's storage and leaves the launch options (the
// seed, the ranking server, the More games address) in Module.quarvoLaunch. The browser owns the frame
// timing: each animation frame runs one pass of the same loop the desktop runs, and
// while the game sleeps (the same picture, nothing running) the animation frames stop
// until an input, a page event or a window change wakes it.
#include <SDL.h>
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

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

// What lives from the launch to the end of the page: main() returns at once and the
// browser calls back into these.
struct WebGame {
    app::LaunchOptions options;
    std::unique_ptr<platform::DesktopWindow> window;
    platform::AppHooks hooks;
    std::unique_ptr<platform::LoopPasses> loop;
};
std::unique_ptr<WebGame> game;
// The animation frames are stopped because the game sleeps.
bool asleep = false;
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
    if (game->loop->pass()) {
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

// The second step of the start: the engine, the title scene and the frame loop.
void launchGame(void*) {
    startEngine(game->options);
    QuarvoApp& app = nativeEntry();
    app.onLaunch();
    game->hooks = {[&app] { app.onEnterBackground(); }, [&app] { app.onEnterForeground(); }};
    game->loop = std::make_unique<platform::LoopPasses>(*game->window, game->hooks);
    // 0: the browser's animation frames set the pace; the page lives on between them.
    SDL_AddEventWatch(wakeOnEvent, nullptr);
    platform::listenToPage(onPageHidden);
    emscripten_set_main_loop(framePass, 0, 0);
}

}  // namespace

// window.quarvoDump(): the headless dump of the running game, as JSON text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quarvo_dump() {
    static std::string text;
    // The headless "dump" text, with the count of pictures the page has drawn.
    if (!engine::runtimeStarted()) {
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
    game->window = platform::DesktopWindow::open(QuarvoApp::kViewName, kDesignSize, surfaceBits());
    keepPageTitle();
    if (!game->window) {
        tellPageGameFailed("no drawing surface (WebGL) in this browser");
        return 1;
    }
    // The game starts in a task of its own: the page stays responsive between making
    // the drawing surface and building the first scene, each a long moment on a phone.
    game->options = options;
    emscripten_async_call(launchGame, nullptr, 0);
    return 0;
}
