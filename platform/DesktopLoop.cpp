#include "platform/DesktopLoop.h"

#include <algorithm>
#include <cmath>

#include "engine/draw_list.h"
#include "engine/frame_pacer.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/text_label.h"
#include "platform/FrameRenderer.h"
#include "platform/InputRouter.h"

namespace platform {

namespace {

class Loop {
public:
    Loop(DesktopWindow& window, const AppHooks& hooks)
        : window_(window), hooks_(hooks), renderer_(window.renderer()), last_(SDL_GetPerformanceCounter()) {
        // Typed characters for the name entry; desktop SDL usually has this on already.
        SDL_StartTextInput();
    }

    void run() {
        while (pass()) waitForWork();
    }

    bool pass() {
        if (!running_ || engine::director().ended()) return false;
        pollEvents();
        if (!running_ || engine::director().ended()) return false;
        // Transfers go on while the game is paused too; their replies wait for its steps.
        engine::httpClient().moveTransfersOn();
        Uint64 now = SDL_GetPerformanceCounter();
        double elapsed = static_cast<double>(now - last_) / static_cast<double>(SDL_GetPerformanceFrequency());
        last_ = now;
        pacer_.advance(elapsed);
        if (engine::director().ended()) return false;
        if (pacer_.pictureDue() && !hidden()) drawFrame();
        return true;
    }

    bool wantsFrames() const { return !hidden() && (pacer_.awake() || pacer_.pictureDue()); }

    void setPageHidden(bool hidden) {
        pageHidden_ = hidden;
        applyWindowState();
    }

    unsigned long framesDrawn() const { return pacer_.framesDrawn(); }

    // The first calls render the picture's texts, one label after the other while the
    // budget lasts (a new font size and its glyphs are slow to make); the next builds the
    // picture and each later one draws a piece of it. The list is built again each time
    // (quick once the labels are rendered): between two calls the page may have run the
    // game's handlers. Nothing is presented: the shown picture is drawn whole by pass().
    bool rehearseFirstPicture(double budgetMs) {
        const Uint64 budget =
            static_cast<Uint64>(budgetMs / 1000.0 * static_cast<double>(SDL_GetPerformanceFrequency()));
        const Uint64 deadline = SDL_GetPerformanceCounter() + budget;
        if (renderSomeTexts(deadline)) return false;
        list_.clear();
        engine::buildFrame(engine::director(), list_);
        if (!rehearsalBuilt_) {
            rehearsalBuilt_ = true;
            return list_.quads().empty();
        }
        if (rehearsed_ < list_.quads().size()) {
            rehearsed_ = renderer_.drawPiece(list_, engine::director().visibleSize(), rehearsed_, deadline,
                                             [this] { sendDrawingOn(); });
            return false;
        }
        waitForDrawing();
        if (asideTarget_) SDL_DestroyTexture(asideTarget_);
        asideTarget_ = nullptr;
        return true;
    }

private:
    // Renders labels of the next picture one at a time until none is left or the
    // deadline passed; true when it rendered any.
    bool renderSomeTexts(Uint64 deadline) {
        bool rendered = false;
        while (engine::renderSomeLabels(engine::director(), 1) > 0) {
            rendered = true;
            if (SDL_GetPerformanceCounter() >= deadline) break;
        }
        return rendered;
    }

    // A browser's GPU process holds drawing commands back while the picture they go
    // into is open, and carries them all out when the page shows it, inside the task
    // that shows it; a software GPU makes the routines for each new drawing state then.
    // Filling a small picture of its own closes the open one: the GPU
    // process then carries out what came so far by itself, while the page goes on with
    // its start, and the picture that is shown finds its routines made. Nothing here
    // waits for that (reading a pixel back would hold the page until the GPU is done).
    // After each new drawing state and at the end of each piece; the last call of the
    // rehearsal then waits, in a task of its own, for what the GPU has not done yet.
    void sendDrawingOn() {
        SDL_Renderer* renderer = window_.renderer();
        if (!asideTarget_)
            asideTarget_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, 1, 1);
        if (asideTarget_ && SDL_SetRenderTarget(renderer, asideTarget_) == 0) {
            SDL_RenderFillRect(renderer, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
        }
        SDL_RenderFlush(renderer);
    }

    // Reading one pixel back waits until the GPU process has carried out every
    // drawing command so far.
    void waitForDrawing() {
        SDL_Renderer* renderer = window_.renderer();
        SDL_RenderFlush(renderer);
        SDL_Rect pixel{0, 0, 1, 1};
        Uint32 colour = 0;
        SDL_RenderReadPixels(renderer, &pixel, SDL_PIXELFORMAT_ABGR8888, &colour, sizeof colour);
    }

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
                pacer_.redrawOutput();
                continue;
            }
            router_.handle(event, geometry(), engine::eventDispatcher());
        }
        // A window hidden and shown again within one pass (a page's own events) is no
        // change: the state is applied once all events are in.
        applyWindowState();
    }

    void handleWindowEvent(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN:
                windowHidden_ = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SHOWN:
                windowHidden_ = false;
                pacer_.redrawOutput();
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                // The same picture, but the window's pixels need it again.
                pacer_.redrawOutput();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                running_ = false;
                break;
            default:
                break;
        }
    }

    bool hidden() const { return windowHidden_ || pageHidden_; }

    void applyWindowState() {
        bool background = !focused_ || hidden();
        if (background != inBackground_) background ? goToBackground() : comeToForeground();
        if (hidden() != soundHeld_) hidden() ? holdSound() : releaseSound();
    }

    void goToBackground() {
        inBackground_ = true;
        engine::log("platform", "window in the background: the game waits");
        router_.cancelAll(engine::eventDispatcher());
        if (hooks_.enterBackground) hooks_.enterBackground();
    }

    void comeToForeground() {
        inBackground_ = false;
        engine::log("platform", "window in the foreground: the game goes on");
        if (hooks_.enterForeground) hooks_.enterForeground();
        // The time away was not the game's.
        pacer_.restartClock();
    }

    // The sound device stops where it is (music position and effects under way) and
    // goes on from there.
    void holdSound() {
        soundHeld_ = true;
        engine::audio().holdAll();
    }

    void releaseSound() {
        soundHeld_ = false;
        engine::audio().releaseAll();
        pacer_.redrawOutput();
    }

    void drawFrame() {
        list_.clear();
        engine::buildFrame(engine::director(), list_);
        renderer_.draw(list_, engine::director().visibleSize());
        SDL_RenderPresent(window_.renderer());
        pacer_.pictureDrawn();
    }

    // Sleeps until the next step is due, or until an event while the game sleeps. An
    // event that comes sooner ends the wait early; the next pass takes it.
    void waitForWork() {
        double seconds = hidden() ? -1.0 : pacer_.secondsToNextStep();
        if (engine::httpClient().transferring()) {
            waitBesideTransfers(seconds);
            return;
        }
        if (seconds < 0.0) {
            SDL_WaitEvent(nullptr);
            return;
        }
        int ms = static_cast<int>(std::floor(seconds * 1000.0));
        if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    }

    // The same wait while a request is out: the network wakes it too, so a reply comes
    // in as it arrives rather than with the next input event. SDL cannot wait on curl's
    // sockets, so the wait sits on the network in short slices and looks for input in
    // between. A game that sleeps (or is paused) waits up to one frame interval, then the
    // loop looks again.
    void waitBesideTransfers(double seconds) {
        constexpr Uint32 kInputSliceMs = 4;
        const float interval = engine::director().frameInterval();
        const double limit = seconds >= 0.0 ? seconds : interval > 0.0f ? interval : 1.0 / 60.0;
        const Uint64 start = SDL_GetTicks64();
        const Uint64 end = start + static_cast<Uint64>(std::floor(std::max(limit, 0.0) * 1000.0));
        engine::HttpClient& http = engine::httpClient();
        for (Uint64 now = start; now < end && http.transferring(); now = SDL_GetTicks64()) {
            if (SDL_PollEvent(nullptr)) return;  // input or a window change: the next pass takes it
            http.moveTransfersOn(static_cast<int>(std::min<Uint64>(kInputSliceMs, end - now)));
        }
    }

    WindowGeometry geometry() const {
        return {window_.windowSize(), window_.drawableSize(), engine::director().visibleSize()};
    }

    DesktopWindow& window_;
    const AppHooks& hooks_;
    FrameRenderer renderer_;
    InputRouter router_;
    engine::FramePacer pacer_;
    engine::DrawList list_;
    Uint64 last_;
    bool running_ = true;
    bool focused_ = true;
    bool windowHidden_ = false;
    bool pageHidden_ = false;
    bool inBackground_ = false;
    bool soundHeld_ = false;
    bool rehearsalBuilt_ = false;
    std::size_t rehearsed_ = 0;  // quads of the first picture drawn unseen
    // The rehearsal's small picture; the renderer frees it at the latest when it goes.
    SDL_Texture* asideTarget_ = nullptr;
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

bool LoopPasses::wantsFrames() const { return state_->loop.wantsFrames(); }

void LoopPasses::setPageHidden(bool hidden) { state_->loop.setPageHidden(hidden); }

unsigned long LoopPasses::framesDrawn() const { return state_->loop.framesDrawn(); }

bool LoopPasses::rehearseFirstPicture(double budgetMs) { return state_->loop.rehearseFirstPicture(budgetMs); }

}  // namespace platform
