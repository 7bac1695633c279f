/*
 * Opens an SDL window sized from the design's shape and the first display, then gives it a
 * renderer, in software if no accelerated one can be made. open() runs both steps and hands back
 * an object only when both worked. After openWithoutRenderer() alone the renderer is still null,
 * so drawableSize() has nothing to measure until makeRenderer() has succeeded. The object owns
 * both SDL handles, and its destructor also cleans up an opening that stopped half way.
 */
#include "platform/DesktopWindow.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace platform {

namespace {
constexpr float kDisplayShare = 0.85f;
// Used when the display cannot tell its size.
constexpr engine::Size kFallbackDisplay{1280.0f, 800.0f};

// SDL uses these attributes when it creates a GL window and context, so setting them after
// SDL_CreateWindow would be too late for that window.
void askSurfaceBits(const SurfaceBits& bits) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, bits.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, bits.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, bits.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, bits.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, bits.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, bits.stencil);
}

// Measures display 0 without the space that task bars and docks keep for themselves. An error or
// an empty rectangle gives the fallback, so both sides of the result are positive.
engine::Size usableDisplaySize() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return kFallbackDisplay;
    return {static_cast<float>(usable.w), static_cast<float>(usable.h)};
}
}  // namespace

// Height decides first, width only when the result is too wide. On a 1280x800 display a 320x480
// design gives height 680 and width 453. A 2:1 design would need 1360 for height 680, so width
// becomes 1088 and height 544. A design without height counts as square, which avoids dividing by
// zero.
engine::Size defaultWindowSize(engine::Size designShape, engine::Size usableDisplay) {
    float aspect = designShape.height > 0.0f ? designShape.width / designShape.height : 1.0f;
    float height = std::floor(usableDisplay.height * kDisplayShare);
    float width = std::floor(height * aspect);
    if (width > usableDisplay.width) {
        width = std::floor(usableDisplay.width * kDisplayShare);
        height = std::floor(width / aspect);
    }
    // Flooring a tiny display or a design of zero width can give 0; the window still gets at least
    // one unit a side.
    return {std::max(width, 1.0f), std::max(height, 1.0f)};
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(const std::string& title, engine::Size designShape,
                                                   const SurfaceBits& bits) {
    auto self = openWithoutRenderer(title, designShape, bits);
    // On a failed renderer, returning null destroys self and with it the window already opened.
    if (!self || !self->makeRenderer()) return nullptr;
    return self;
}

std::unique_ptr<DesktopWindow> DesktopWindow::openWithoutRenderer(const std::string& title, engine::Size designShape,
                                                                  const SurfaceBits& bits) {
    askSurfaceBits(bits);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // Fingers are delivered as fingers; no made-up mouse clicks on top of them.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The Android back key must reach the game, not close the activity.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");

    engine::Size size = defaultWindowSize(designShape, usableDisplaySize());
    auto self = std::make_unique<DesktopWindow>(Key{});
    self->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(size.width), static_cast<int>(size.height),
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!self->window_) {
        engine::log("platform", "no window: %s", SDL_GetError());
        return nullptr;
    }
    self->openedSize_ = size;
    return self;
}

bool DesktopWindow::makeRenderer() {
    // A repeated call keeps the renderer there is, so textures made with it stay valid.
    if (renderer_) return true;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) {
        // A machine without a GPU still gets a picture.
        engine::log("platform", "no accelerated renderer (%s); drawing in software", SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        engine::log("platform", "no renderer: %s", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // The flags given at creation are only a request, so vsync_ takes what the renderer
        // reports. If the query fails, vsync_ stays false and the renderer is still used.
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        engine::log("platform", "window %dx%d, renderer %s", static_cast<int>(openedSize_.width),
                    static_cast<int>(openedSize_.height), info.name);
    }
    return true;
}

DesktopWindow::~DesktopWindow() {
    // The renderer draws into the window, so it goes first. Either can be null after a failed
    // opening.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

engine::Size DesktopWindow::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

engine::Size DesktopWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

}  // namespace platform
