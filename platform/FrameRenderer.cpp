#include "platform/FrameRenderer.h"

#include <cmath>

#include "engine/log.h"

namespace platform {

namespace {
// A texture not drawn for this many frames is freed: its bitmap may be gone.
constexpr unsigned long kUnusedFramesBeforeFree = 120;

// Texture coordinates of the quad corners: bottom-left, bottom-right, top-right, top-left
// of the content (a surface's first row is its top).
constexpr SDL_FPoint kCornerUv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// The output pixels the visible design area covers, rounded to whole pixels.
SDL_Rect pictureRect(const ViewFit& fit) {
    engine::Point topLeft = designToPixel(fit, {0.0f, fit.design.height});
    engine::Point bottomRight = designToPixel(fit, {fit.design.width, 0.0f});
    int left = static_cast<int>(std::lround(topLeft.x));
    int top = static_cast<int>(std::lround(topLeft.y));
    return {left, top, static_cast<int>(std::lround(bottomRight.x)) - left,
            static_cast<int>(std::lround(bottomRight.y)) - top};
}
}  // namespace

FrameRenderer::FrameRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

FrameRenderer::~FrameRenderer() { forgetTextures(); }

void FrameRenderer::forgetTextures() {
    for (auto& [bitmap, cached] : textures_) SDL_DestroyTexture(cached.texture);
    textures_.clear();
}

void FrameRenderer::draw(const engine::DrawList& list, engine::Size visibleDesign) {
    ++frame_;
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    ViewFit fit = fitDesign(visibleDesign, {static_cast<float>(width), static_cast<float>(height)});

    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Nodes reaching past the edge of the game's screen stay out of the bars, as they
    // would be off the glass on a phone.
    SDL_Rect picture = pictureRect(fit);
    SDL_RenderSetClipRect(renderer_, &picture);

    // Quads that share a texture in a row go to the renderer in one call.
    SDL_Texture* batchTexture = nullptr;
    for (const engine::DrawQuad& quad : list.quads()) {
        SDL_Texture* texture = quad.bitmap ? textureFor(*quad.bitmap) : nullptr;
        if (quad.bitmap && !texture) continue;  // an empty or unreadable bitmap draws nothing
        if (texture != batchTexture) {
            flush(batchTexture);
            batchTexture = texture;
        }
        appendQuad(quad, fit);
    }
    flush(batchTexture);
    SDL_RenderSetClipRect(renderer_, nullptr);
    dropUnusedTextures();
}

void FrameRenderer::appendQuad(const engine::DrawQuad& quad, const ViewFit& fit) {
    SDL_Color color{quad.tint.r, quad.tint.g, quad.tint.b, quad.alpha};
    int first = static_cast<int>(vertices_.size());
    for (int corner = 0; corner < 4; ++corner) {
        engine::Point pixel = designToPixel(fit, quad.corners[corner]);
        vertices_.push_back(SDL_Vertex{{pixel.x, pixel.y}, color, kCornerUv[corner]});
    }
    for (int index : kQuadIndices) indices_.push_back(first + index);
}

void FrameRenderer::flush(SDL_Texture* texture) {
    if (vertices_.empty()) return;
    if (SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                           indices_.data(), static_cast<int>(indices_.size())) != 0) {
        static bool reported = false;
        if (!reported) engine::log("platform", "drawing failed: %s", SDL_GetError());
        reported = true;
    }
    vertices_.clear();
    indices_.clear();
}

SDL_Texture* FrameRenderer::textureFor(const engine::Bitmap& bitmap) {
    SDL_Surface* surface = bitmap.surface();
    if (!surface || bitmap.width() <= 0 || bitmap.height() <= 0) return nullptr;

    CachedTexture& cached = textures_[&bitmap];
    // The stamp written into the surface tells a surface we uploaded from a new one that
    // happens to sit at the same address (a label's bitmap freed and another made).
    bool fresh = cached.texture && cached.surface == surface && cached.version == bitmap.version() &&
                 cached.stamp != nullptr && surface->userdata == cached.stamp;
    if (!fresh) {
        if (cached.texture) SDL_DestroyTexture(cached.texture);
        cached = CachedTexture{};
        cached.texture = SDL_CreateTextureFromSurface(renderer_, surface);
        if (!cached.texture) {
            engine::log("platform", "no texture for a %dx%d bitmap: %s", bitmap.width(), bitmap.height(),
                        SDL_GetError());
            textures_.erase(&bitmap);
            return nullptr;
        }
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
        cached.surface = surface;
        cached.version = bitmap.version();
        cached.stamp = reinterpret_cast<void*>(nextStamp_++);
        surface->userdata = cached.stamp;
    }
    cached.lastFrame = frame_;
    return cached.texture;
}

void FrameRenderer::dropUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (frame_ - it->second.lastFrame > kUnusedFramesBeforeFree) {
            SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform
