// FrameRenderer: draws the engine's flat quad list with any SDL_Renderer, the window's
// accelerated one or the software one behind a headless screenshot, so both show the
// same picture. Textures are made from each Bitmap once and made again only when the
// bitmap's pixels change; a picture read from a file lets its pixels go once its
// texture is made. A texture no frame drew for a while is freed, and made again (the
// file read and decoded again) when its picture shows again; while a fade still shows
// the old scene, each frame makes one texture of the new scene ahead (the list's
// coming pictures), so that the frame that first shows the new scene does not make
// them all at once.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include <SDL.h>

#include "engine/draw_list.h"
#include "platform/ViewFit.h"

namespace platform {

// A quad's corners (output pixels, y down) seen as one rectangle turned about its
// centre: what a plain texture copy needs.
struct PlacedRect {
    SDL_FRect rect{};          // before turning
    double degrees = 0.0;      // clockwise on screen
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    bool upright = false;      // no turn and no mirror: the plainest copy does
};

// False for corners that are no rectangle (a skewed quad).
bool placeRectangle(const engine::Point (&pixels)[4], PlacedRect& out);

class FrameRenderer {
public:
    // The renderer must outlive this object; its textures are freed with it.
    explicit FrameRenderer(SDL_Renderer* renderer);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // Clears the whole output to black and draws the quads, the visible design area
    // fitted into the output (letterboxed when the shapes differ). Does not present.
    // The clear is left out when the first quad drawn is opaque and covers every output
    // pixel (a scene's background colour layer): it would be painted over at once.
    // Then makes the texture of one coming picture that has none, if any.
    void draw(const engine::DrawList& list, engine::Size visibleDesign);
    // The same drawing of quads [first, ...) of `list`, without the clear, ending after
    // the first quad drawn once `deadline` (SDL's performance counter) has passed;
    // returns the index of the next quad, the list's size when all are drawn. `settle`
    // is called after each quad that drew in a way no piece had drawn before (a plain
    // fill or a picture, blended or not) and at the end of the piece. A picture drawn
    // unseen in pieces this way leaves every texture made and every drawing state used,
    // so that the draw() of the same list that is shown is quick.
    std::size_t drawPiece(const engine::DrawList& list, engine::Size visibleDesign, std::size_t first, Uint64 deadline,
                          const std::function<void()>& settle);

    // Whether the last draw left out the clear.
    bool skippedClear() const { return skippedClear_; }

    // Frees every cached texture (the engine's bitmaps are about to go away).
    void forgetTextures();
    std::size_t cachedTextureCount() const { return textures_.size(); }

    SDL_Renderer* renderer() const { return renderer_; }

private:
    // What a bitmap's pixels allow: a picture of one colour (the square every tile is
    // made of) draws as a plain fill, an opaque one without blending.
    struct Look {
        bool uniform = false;
        bool opaque = false;
        SDL_Color colour{255, 255, 255, 255};  // the one colour of a uniform picture
    };
    struct CachedTexture {
        SDL_Texture* texture = nullptr;
        Look look;
        std::uint64_t version = 0;
        unsigned long lastFrame = 0;
    };

    const CachedTexture* textureFor(const engine::Bitmap& bitmap);
    bool firstQuadHidesOutput(const engine::DrawList& list, const ViewFit& fit, const SDL_Rect& picture,
                              SDL_Point output);
    static Look lookOf(const SDL_Surface& surface);
    ViewFit outputFit(engine::Size visibleDesign, SDL_Point& output) const;
    // The drawing calls below return the drawing state they used: a picture or a plain
    // colour, blended or not (kNothingDrawn when nothing was drawn).
    static constexpr int kNothingDrawn = -1;
    static constexpr int drawingState(bool picture, bool blended) { return (picture ? 2 : 0) + (blended ? 1 : 0); }
    int drawQuad(const engine::DrawQuad& quad, const CachedTexture* cached, const ViewFit& fit);
    int fill(const engine::Point (&pixels)[4], const PlacedRect& placed, SDL_Color colour);
    int drawTriangles(const engine::Point (&pixels)[4], const engine::DrawQuad& quad, SDL_Texture* texture);
    bool hasTexture(const engine::Bitmap& bitmap) const;
    void makeOneComingTexture(const engine::DrawList& list);
    void dropUnusedTextures();

    SDL_Renderer* renderer_;
    std::unordered_map<const engine::Bitmap*, CachedTexture> textures_;
    unsigned long frame_ = 0;
    bool reportedFailure_ = false;
    bool skippedClear_ = false;
    unsigned piecesStates_ = 0;  // the drawing states drawPiece() has used, one bit each
};

}  // namespace platform
