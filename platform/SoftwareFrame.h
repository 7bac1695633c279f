// SoftwareFrame: an image in memory that the game's frame is drawn into, with no window
// and no display. It uses the same FrameRenderer as the window, so a screenshot shows
// exactly what a player sees.
#pragma once

#include <memory>
#include <string>

#include <SDL.h>

#include "engine/director.h"
#include "engine/draw_list.h"
#include "platform/FrameRenderer.h"

namespace platform {

class SoftwareFrame {
public:
    // A frame of `width` × `height` pixels; check ok() before use.
    SoftwareFrame(int width, int height);
    ~SoftwareFrame();
    SoftwareFrame(const SoftwareFrame&) = delete;
    SoftwareFrame& operator=(const SoftwareFrame&) = delete;

    bool ok() const { return frameRenderer_ != nullptr; }
    int width() const;
    int height() const;

    // Draws a quad list with the visible design area fitted into the frame.
    void draw(const engine::DrawList& list, engine::Size visibleDesign);
    // Draws what the director shows now (the running scene and any fade).
    void drawDirector(const engine::Director& director);

    // Writes the frame as a PNG file; false (with one log line) when that fails.
    bool savePng(const std::string& file) const;
    // The colour at a pixel (origin top-left), alpha included.
    SDL_Color pixel(int x, int y) const;

    FrameRenderer& frameRenderer() { return *frameRenderer_; }

private:
    struct SurfaceDeleter {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    struct RendererDeleter {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };

    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<FrameRenderer> frameRenderer_;
    engine::DrawList list_;
};

}  // namespace platform
