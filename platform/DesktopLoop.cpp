#include "platform/DesktopLoop.h"

#include <algorithm>

#include "engine/draw_list.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/FrameRenderer.h"
#include "platform/InputRouter.h"

namespace platform {

namespace {
// Longest real time one loop pass may hand the game: a stalled window (dragged, a
// message box open) does not make the game jump ahead.
constexpr double kMaxCatchUpSeconds = 0.25;
// Sleeping wakes up late by about this much; the frame keeps it in hand.
constexpr double kSleepSlackSeconds = 0.001;

class Loop {
public:
    Loop(DesktopWindow& window, const AppHooks& hooks)
        : window_(window), hooks_(hooks), renderer_(window.renderer()), last_(SDL_GetPerformanceCounter()) {
        // Typed characters for the name entry; desktop SDL usually has this on already.
        SDL_StartTextInput();
    }

    void run() {
        while (pass()) waitForNextFrame(last_);
    }

    // Input, the clock, one picture. False once the window closed or the game ended.
    bool pass() {
        if (!running_ || engine::director().ended()) return false;
        pollEvents();
        if (!running_ || engine::director().ended()) return false;
        Uint64 now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last_) / static_cast<double>(SDL_GetPerformanceFrequency());
        last_ = now;
        stepGame(elapsed);
        if (engine::director().ended()) return false;
        drawFrame();
        return true;
    }

private:
    void pollEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                running_ = false;
                return;
            }
            if (event.type == SDL_WINDOWEVENT) {
                handleWindowEvent(event.window);
                continue;
            }
            if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
                // The graphics driver dropped our textures; they are made again on demand.
                renderer_.forgetTextures();
                continue;
            }
            router_.handle(event, geometry(), engine::eventDispatcher());
        }
    }

    void handleWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                goToBackground();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                comeToForeground();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                running_ = false;
                break;
            default:
                break;
        }
    }

    void goToBackground() {
        if (inBackground_) return;
        inBackground_ = true;
        engine::log("platform", "window in the background: the game waits");
        router_.cancelAll(engine::eventDispatcher());
        if (hooks_.enterBackground) hooks_.enterBackground();
    }

    void comeToForeground() {
        if (!inBackground_) return;
        inBackground_ = false;
        engine::log("platform", "window in the foreground: the game goes on");
        if (hooks_.enterForeground) hooks_.enterForeground();
    }

    void stepGame(double elapsed) {
        engine::Director& director = engine::director();
        if (director.paused()) {
            pending_ = 0.0;
            return;
        }
        double interval = director.frameInterval() > 0.0f ? director.frameInterval() : 1.0 / 60.0;
        pending_ = std::min(pending_ + elapsed, kMaxCatchUpSeconds);
        while (pending_ >= interval && !director.ended() && !director.paused()) {
            director.step(static_cast<float>(interval));
            pending_ -= interval;
        }
    }

    void drawFrame() {
        list_.clear();
        engine::buildFrame(engine::director(), list_);
        renderer_.draw(list_, engine::director().visibleSize());
        SDL_RenderPresent(window_.renderer());
    }

    // A present that returned early (no vsync, or a driver that only claims it) leaves
    // the rest of the frame to sleep, so the loop never spins a core. A real vsync wait
    // has already used the frame up.
    void waitForNextFrame(Uint64 frameStart) {
        double interval = engine::director().frameInterval() > 0.0f ? engine::director().frameInterval() : 1.0 / 60.0;
        double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) /
                       static_cast<double>(SDL_GetPerformanceFrequency());
        double left = interval - spent - kSleepSlackSeconds;
        if (left > 0.0) SDL_Delay(static_cast<Uint32>(left * 1000.0));
    }

    WindowGeometry geometry() const {
        return {window_.windowSize(), window_.drawableSize(), engine::director().visibleSize()};
    }

    DesktopWindow& window_;
    const AppHooks& hooks_;
    FrameRenderer renderer_;
    InputRouter router_;
    engine::DrawList list_;
    Uint64 last_;
    double pending_ = 0.0;
    bool running_ = true;
    bool inBackground_ = false;
};
}  // namespace

void runDesktopLoop(DesktopWindow& window, const AppHooks& hooks) {
    Loop loop(window, hooks);
    loop.run();
    // Marks the last frame in the log: what follows is only the closing of the game.
    engine::log("platform", "frame loop ended");
}

struct LoopPasses::State {
    State(DesktopWindow& window, const AppHooks& hooks) : loop(window, hooks) {}
    Loop loop;
};

LoopPasses::LoopPasses(DesktopWindow& window, const AppHooks& hooks) : state_(std::make_unique<State>(window, hooks)) {}

LoopPasses::~LoopPasses() = default;

bool LoopPasses::pass() { return state_->loop.pass(); }

}  // namespace platform
