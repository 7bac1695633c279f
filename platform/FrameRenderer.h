// FrameRenderer: draws the engine's flat quad list with any SDL_Renderer, the window's
// accelerated one or the software one behind a headless screenshot, so both show the
// same picture. Textures are made from each Bitmap once and made again only when the
// bitmap's pixels change.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/draw_list.h"
#include "platform/ViewFit.h"

namespace platform {

class FrameRenderer {
public:
    // The renderer must outlive this object; its textures are freed with it.
    explicit FrameRenderer(SDL_Renderer* renderer);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Clears the whole output to black and draws the quads, the visible design area
    // fitted into the output (letterboxed when the shapes differ). Does not present.
    void draw(const engine::DrawList& list, engine::Size visibleDesign);

    // Frees every cached texture (the engine's bitmaps are about to go away).
    void forgetTextures();
    std::size_t cachedTextureCount() const { return textures_.size(); }

    SDL_Renderer* renderer() const { return renderer_; }

private:
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        const SDL_Surface* surface = nullptr;
        std::uint64_t version = 0;
        void* stamp = nullptr;
        unsigned long lastFrame = 0;
    };

    SDL_Texture* textureFor(const engine::Bitmap& bitmap);
    void appendQuad(const engine::DrawQuad& quad, const ViewFit& fit);
    void flush(SDL_Texture* texture);
    void dropUnusedTextures();

    SDL_Renderer* renderer_;
    std::unordered_map<const engine::Bitmap*, CachedTexture> textures_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    unsigned long frame_ = 0;
    std::uintptr_t nextStamp_ = 1;
};

}  // namespace platform
