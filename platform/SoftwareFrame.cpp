/*
 * Draws the game's frame into a 32-bit surface in memory, from which it can be saved or read pixel
 * by pixel. The constructor builds a chain: the surface, SDL's software renderer painting into it,
 * then the FrameRenderer on top. A step that fails logs one line and leaves the later links null,
 * which is what ok() tests. Drawing fills the surface; savePng and pixel then read what the last
 * draw left there.
 */
#include "platform/SoftwareFrame.h"

#include <SDL_image.h>

#include "engine/log.h"

namespace platform {

SoftwareFrame::SoftwareFrame(int width, int height) {
    if (width <= 0 || height <= 0) {
        engine::log("platform", "no software frame of %dx%d pixels", width, height);
        return;
    }
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface_) {
        engine::log("platform", "no software frame: %s", SDL_GetError());
        return;
    }
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) {
        engine::log("platform", "no software renderer: %s", SDL_GetError());
        return;
    }
    frameRenderer_ = std::make_unique<FrameRenderer>(renderer_.get());
}

SoftwareFrame::~SoftwareFrame() {
    // Textures belong to the renderer, the renderer to the surface: free in that order.
    frameRenderer_.reset();
    renderer_.reset();
    surface_.reset();
}

int SoftwareFrame::width() const { return surface_ ? surface_->w : 0; }
int SoftwareFrame::height() const { return surface_ ? surface_->h : 0; }

void SoftwareFrame::draw(const engine::DrawList& list, engine::Size visibleDesign) {
    if (!ok()) return;
    frameRenderer_->draw(list, visibleDesign);
    // SDL may queue render commands, so without the flush the surface could lack some of them when
    // it is read.
    SDL_RenderFlush(renderer_.get());
}

void SoftwareFrame::drawDirector(const engine::Director& director) {
    list_.clear();
    engine::buildFrame(director, list_);
    draw(list_, director.visibleSize());
}

bool SoftwareFrame::savePng(const std::string& file) const {
    if (!ok()) return false;
    if (IMG_SavePNG(surface_.get(), file.c_str()) != 0) {
        engine::log("platform", "could not write the screenshot %s: %s", file.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

SDL_Color SoftwareFrame::pixel(int x, int y) const {
    SDL_Color color{0, 0, 0, 0};
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return color;
    // Rows lie pitch bytes apart, which can be more than width * 4, so the row is found in bytes
    // before x indexes 32-bit pixels.
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    Uint32 value = reinterpret_cast<const Uint32*>(row)[x];
    SDL_GetRGBA(value, surface_->format, &color.r, &color.g, &color.b, &color.a);
    return color;
}

}  // namespace platform
