#include "platform/FrameRenderer.h"

#include <cmath>

#include "engine/log.h"

namespace platform {

namespace {
// A texture not drawn for this many frames is freed: its bitmap may be gone, and a
// picture not shown for a while holds no memory.
constexpr unsigned long kUnusedFramesBeforeFree = 120;

// Texture coordinates of the quad corners: bottom-left, bottom-right, top-right, top-left
// of the content (a surface's first row is its top).
constexpr SDL_FPoint kCornerUv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A colour scaled by another, channel by channel (tint times picture colour).
SDL_Color modulate(SDL_Color a, SDL_Color b) {
    auto times = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((x * y + 127) / 255); };
    return {times(a.r, b.r), times(a.g, b.g), times(a.b, b.b), times(a.a, b.a)};
}

// The output pixels the visible design area covers, rounded to whole pixels.
SDL_Rect pictureRect(const ViewFit& fit) {
    engine::Point topLeft = designToPixel(fit, {0.0f, fit.design.height});
    engine::Point bottomRight = designToPixel(fit, {fit.design.width, 0.0f});
    int left = static_cast<int>(std::lround(topLeft.x));
    int top = static_cast<int>(std::lround(topLeft.y));
    return {left, top, static_cast<int>(std::lround(bottomRight.x)) - left,
            static_cast<int>(std::lround(bottomRight.y)) - top};
}

// Whether an upright rectangle reaches every edge of the output. Exact, without a
// tolerance: a renderer that cuts a rectangle to whole pixels still fills the last
// column and row only when the rectangle reaches them.
bool coversOutput(const SDL_FRect& rect, SDL_Point output) {
    return rect.x <= 0.0f && rect.y <= 0.0f && rect.x + rect.w >= static_cast<float>(output.x) &&
           rect.y + rect.h >= static_cast<float>(output.y);
}
}  // namespace

FrameRenderer::FrameRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

FrameRenderer::~FrameRenderer() { forgetTextures(); }

void FrameRenderer::forgetTextures() {
    for (auto& [bitmap, cached] : textures_) SDL_DestroyTexture(cached.texture);
    textures_.clear();
}

ViewFit FrameRenderer::outputFit(engine::Size visibleDesign, SDL_Point& output) const {
    SDL_GetRendererOutputSize(renderer_, &output.x, &output.y);
    return fitDesign(visibleDesign, {static_cast<float>(output.x), static_cast<float>(output.y)});
}

void FrameRenderer::draw(const engine::DrawList& list, engine::Size visibleDesign) {
    ++frame_;
    SDL_Point output{};
    ViewFit fit = outputFit(visibleDesign, output);
    const int width = output.x, height = output.y;

    SDL_RenderSetClipRect(renderer_, nullptr);
    // Nodes reaching past the edge of the game's screen stay out of the bars, as they
    // would be off the glass on a phone.
    SDL_Rect picture = pictureRect(fit);
    skippedClear_ = firstQuadHidesOutput(list, fit, picture, {width, height});
    if (!skippedClear_) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_RenderSetClipRect(renderer_, &picture);

    for (const engine::DrawQuad& quad : list.quads()) {
        if (quad.alpha == 0) continue;  // fully transparent: tap areas and faded-out nodes
        const CachedTexture* cached = quad.bitmap ? textureFor(*quad.bitmap) : nullptr;
        if (quad.bitmap && !cached) continue;  // an empty or unreadable bitmap draws nothing
        drawQuad(quad, cached, fit);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    makeOneComingTexture(list);
    dropUnusedTextures();
}

std::size_t FrameRenderer::drawPiece(const engine::DrawList& list, engine::Size visibleDesign, std::size_t first,
                                     Uint64 deadline, const std::function<void()>& settle) {
    SDL_Point output{};
    ViewFit fit = outputFit(visibleDesign, output);
    SDL_Rect picture = pictureRect(fit);
    SDL_RenderSetClipRect(renderer_, &picture);
    const auto& quads = list.quads();
    std::size_t next = first;
    while (next < quads.size()) {
        const engine::DrawQuad& quad = quads[next++];
        if (quad.alpha == 0) continue;
        const CachedTexture* cached = quad.bitmap ? textureFor(*quad.bitmap) : nullptr;
        if (quad.bitmap && !cached) continue;
        const int state = drawQuad(quad, cached, fit);
        const bool newState = state != kNothingDrawn && (piecesStates_ & (1u << state)) == 0;
        if (state != kNothingDrawn) piecesStates_ |= 1u << state;
        if (newState && settle) settle();
        if (SDL_GetPerformanceCounter() >= deadline) break;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (settle) settle();
    return next;
}

// The first quad that draws anything decides: an opaque upright rectangle over the whole
// output leaves nothing of a clear to see. Black bars always need the clear.
bool FrameRenderer::firstQuadHidesOutput(const engine::DrawList& list, const ViewFit& fit, const SDL_Rect& picture,
                                         SDL_Point output) {
    if (picture.x > 0 || picture.y > 0 || picture.x + picture.w < output.x || picture.y + picture.h < output.y)
        return false;
    for (const engine::DrawQuad& quad : list.quads()) {
        if (quad.alpha == 0) continue;
        const CachedTexture* cached = quad.bitmap ? textureFor(*quad.bitmap) : nullptr;
        if (quad.bitmap && !cached) continue;
        if (quad.alpha != 255 || (cached && !cached->look.opaque)) return false;
        engine::Point pixels[4];
        for (int corner = 0; corner < 4; ++corner) pixels[corner] = designToPixel(fit, quad.corners[corner]);
        PlacedRect placed;
        return placeRectangle(pixels, placed) && placed.upright && coversOutput(placed.rect, output);
    }
    return false;
}

int FrameRenderer::drawQuad(const engine::DrawQuad& quad, const CachedTexture* cached, const ViewFit& fit) {
    engine::Point pixels[4];
    for (int corner = 0; corner < 4; ++corner) pixels[corner] = designToPixel(fit, quad.corners[corner]);
    PlacedRect placed;
    // Every node quad is a turned, scaled rectangle: a plain copy draws it, and that is
    // many times faster than triangles in the software renderer. Anything else (a skew)
    // still draws correctly as two triangles.
    if (!placeRectangle(pixels, placed)) return drawTriangles(pixels, quad, cached ? cached->texture : nullptr);
    SDL_Color tinted{quad.tint.r, quad.tint.g, quad.tint.b, quad.alpha};
    if (!cached || cached->look.uniform) {
        if (cached) tinted = modulate(tinted, cached->look.colour);
        return fill(pixels, placed, tinted);
    }
    SDL_Texture* texture = cached->texture;
    SDL_SetTextureColorMod(texture, tinted.r, tinted.g, tinted.b);
    SDL_SetTextureAlphaMod(texture, tinted.a);
    bool opaque = cached->look.opaque && tinted.a == 255;
    SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (placed.upright)
        SDL_RenderCopyF(renderer_, texture, nullptr, &placed.rect);
    else
        SDL_RenderCopyExF(renderer_, texture, nullptr, &placed.rect, placed.degrees, nullptr, placed.flip);
    return drawingState(true, !opaque);
}

int FrameRenderer::fill(const engine::Point (&pixels)[4], const PlacedRect& placed, SDL_Color colour) {
    if (colour.a == 0) return kNothingDrawn;
    if (!placed.upright) {
        engine::DrawQuad solid;
        solid.tint = {colour.r, colour.g, colour.b};
        solid.alpha = colour.a;
        return drawTriangles(pixels, solid, nullptr);
    }
    SDL_SetRenderDrawBlendMode(renderer_, colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRectF(renderer_, &placed.rect);
    return drawingState(false, colour.a != 255);
}

int FrameRenderer::drawTriangles(const engine::Point (&pixels)[4], const engine::DrawQuad& quad, SDL_Texture* texture) {
    SDL_Color color{quad.tint.r, quad.tint.g, quad.tint.b, quad.alpha};
    SDL_Vertex vertices[4];
    for (int corner = 0; corner < 4; ++corner)
        vertices[corner] = SDL_Vertex{{pixels[corner].x, pixels[corner].y}, color, kCornerUv[corner]};
    if (texture) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    if (SDL_RenderGeometry(renderer_, texture, vertices, 4, kQuadIndices, 6) != 0 && !reportedFailure_) {
        engine::log("platform", "drawing failed: %s", SDL_GetError());
        reportedFailure_ = true;
    }
    return drawingState(texture != nullptr, true);
}

bool placeRectangle(const engine::Point (&pixels)[4], PlacedRect& out) {
    // Output pixels, y down. u runs along the content's bottom edge, v up its left edge.
    engine::Point u = pixels[1] - pixels[0];
    engine::Point v = pixels[3] - pixels[0];
    engine::Point oppositeCheck = pixels[2] - pixels[1];
    float width = std::hypot(u.x, u.y);
    float height = std::hypot(v.x, v.y);
    if (width <= 0.0f || height <= 0.0f) {
        out.rect = {pixels[0].x, pixels[0].y, 0.0f, 0.0f};
        out.upright = true;
        return true;  // nothing to see; a zero-size copy draws nothing
    }
    float cosine = (u.x * v.x + u.y * v.y) / (width * height);
    float parallel = std::fabs(oppositeCheck.x - v.x) + std::fabs(oppositeCheck.y - v.y);
    if (std::fabs(cosine) > 1e-3f || parallel > 0.01f * (width + height)) return false;

    engine::Point centre = (pixels[0] + pixels[2]) * 0.5f;
    out.rect = {centre.x - width * 0.5f, centre.y - height * 0.5f, width, height};
    // Seen on screen, an unmirrored picture has its left edge a quarter turn
    // anticlockwise from its bottom edge: the cross product is negative with y down.
    bool mirrored = u.x * v.y - u.y * v.x > 0.0f;
    out.flip = mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    out.degrees = std::atan2(u.y, u.x) * 180.0 / M_PI;
    // With a vertical flip, SDL mirrors first and then turns: the bottom edge still runs along u.
    out.upright = !mirrored && std::fabs(u.y) < 1e-3f && u.x > 0.0f;
    return true;
}

FrameRenderer::Look FrameRenderer::lookOf(const SDL_Surface& surface) {
    Look look;
    if (surface.format->BytesPerPixel != 4 || SDL_MUSTLOCK(&surface)) return look;  // no shortcut known
    const auto* pixels = static_cast<const std::uint8_t*>(surface.pixels);
    const Uint32 first = *reinterpret_cast<const Uint32*>(pixels);
    const Uint32 alphaMask = surface.format->Amask;
    look.uniform = true;
    look.opaque = true;
    for (int y = 0; y < surface.h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(pixels + y * surface.pitch);
        for (int x = 0; x < surface.w; ++x) {
            look.uniform = look.uniform && row[x] == first;
            look.opaque = look.opaque && (alphaMask == 0 || (row[x] & alphaMask) == alphaMask);
        }
        if (!look.uniform && !look.opaque) break;
    }
    SDL_GetRGBA(first, surface.format, &look.colour.r, &look.colour.g, &look.colour.b, &look.colour.a);
    return look;
}

const FrameRenderer::CachedTexture* FrameRenderer::textureFor(const engine::Bitmap& bitmap) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0) return nullptr;

    CachedTexture& cached = textures_[&bitmap];
    // Versions are never reused, so a label's bitmap freed and another made at the same
    // address is not taken for the old one.
    if (!cached.texture || cached.version != bitmap.version()) {
        if (cached.texture) SDL_DestroyTexture(cached.texture);
        cached = CachedTexture{};
        SDL_Surface* surface = bitmap.surface();
        cached.texture = surface ? SDL_CreateTextureFromSurface(renderer_, surface) : nullptr;
        if (!cached.texture) {
            if (surface)
                engine::log("platform", "no texture for a %dx%d bitmap: %s", bitmap.width(), bitmap.height(),
                            SDL_GetError());
            textures_.erase(&bitmap);
            return nullptr;
        }
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
        cached.look = lookOf(*surface);
        cached.version = bitmap.version();
        // The texture holds the picture now; a picture from a file reads it again if
        // the texture has to be made anew.
        bitmap.releasePixels();
    }
    cached.lastFrame = frame_;
    return &cached;
}

bool FrameRenderer::hasTexture(const engine::Bitmap& bitmap) const {
    auto found = textures_.find(&bitmap);
    return found != textures_.end() && found->second.texture && found->second.version == bitmap.version();
}

// One texture a frame keeps each of the fade's frames short. A picture whose pixels
// must be read from its file again goes first: it is the one that costs a frame.
void FrameRenderer::makeOneComingTexture(const engine::DrawList& list) {
    for (bool fromFile : {true, false}) {
        for (const engine::Bitmap* bitmap : list.coming()) {
            if (bitmap->holdsPixels() == fromFile || hasTexture(*bitmap)) continue;
            if (textureFor(*bitmap)) return;
        }
    }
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
