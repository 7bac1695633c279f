// DesktopWindow: the game's window and its accelerated, vsynced renderer. Its default
// size keeps the design shape and fits the display; high-DPI displays draw at the full
// drawable size so the picture stays sharp.
#pragma once

#include <memory>
#include <string>

#include <SDL.h>

#include "engine/geometry.h"

namespace platform {

// Colour, depth and stencil bits asked of the window's GL surface.
struct SurfaceBits {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class DesktopWindow {
public:
    // Opens a resizable window titled `title` whose default size has the shape of
    // `designShape`. SDL video must be started. Null (with one log line) on failure.
    static std::unique_ptr<DesktopWindow> open(const std::string& title, engine::Size designShape,
                                               const SurfaceBits& bits);
    // The same in two steps, for a host that must not make both in one go (a page,
    // where making the renderer is a long moment of its own): the window, then
    // makeRenderer() before any other use. makeRenderer() is false (with one log line)
    // when no renderer can be made.
    static std::unique_ptr<DesktopWindow> openWithoutRenderer(const std::string& title, engine::Size designShape,
                                                              const SurfaceBits& bits);
    bool makeRenderer();
    // Only open() makes one.
    struct Key {
    private:
        Key() = default;
        friend class DesktopWindow;
    };
    explicit DesktopWindow(Key) {}
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Window coordinates (mouse positions use these).
    engine::Size windowSize() const;
    // Pixels actually drawn.
    engine::Size drawableSize() const;
    bool vsync() const { return vsync_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    engine::Size openedSize_{};  // the size asked for at the opening
    bool vsync_ = false;
};

// The default window size: 85 % of the usable display height, the design's shape, and
// never wider than the usable width.
engine::Size defaultWindowSize(engine::Size designShape, engine::Size usableDisplay);

}  // namespace platform
