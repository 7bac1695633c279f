/*
 * Turns distance or opacity functions into 8-bit alpha images and saves them as white PNGs. Both
 * renderers walk the pixels row by row, map them to the 0..1 square and store ToByte of the result
 * at y * width + x, the layout SavePng reads back. RenderShape supersamples only near an outline,
 * while RenderGlow does so everywhere because a soft field has no flat interior to skip. The given
 * function is called many times per image, so its cost matters.
 */
#include "Raster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace artgen {
namespace {

// 8 x 8 samples per pixel give 64 coverage levels: smooth edges at every size we use.
constexpr int kSamplesPerAxis = 8;

std::uint8_t ToByte(float opacity) {
    // Clamping first keeps the rounded value within 0..255, so the cast cannot wrap. An opacity of
    // 0.5 becomes 128.
    return static_cast<std::uint8_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
}

// Averages `sample` over a grid of points inside one pixel.
float AveragePixel(int x, int y, int width, int height, const std::function<float(Vec2)>& sample) {
    const float step = 1.0f / kSamplesPerAxis;
    float sum = 0.0f;
    for (int sy = 0; sy < kSamplesPerAxis; ++sy) {
        for (int sx = 0; sx < kSamplesPerAxis; ++sx) {
            // The half-step offset puts samples at the centres of the sub-cells, from 1/16 to
            // 15/16 of the pixel, so the average leans to no side. Width and height divide
            // separately, so a non-square image stretches the picture.
            sum += sample({(x + (sx + 0.5f) * step) / width, (y + (sy + 0.5f) * step) / height});
        }
    }
    return sum / (kSamplesPerAxis * kSamplesPerAxis);
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

}  // namespace

AlphaImage RenderShape(int width, int height, const ShapeFunction& shape) {
    AlphaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    // A pixel whose centre lies further from the outline than its own size is wholly in or
    // out; only the pixels along the outline need the supersampled average.
    const float pixelReach = 1.5f / std::min(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float centreDistance = shape({(x + 0.5f) / width, (y + 0.5f) / height});
            float coverage = centreDistance < 0.0f ? 1.0f : 0.0f;
            // At 100 x 100 the reach is 0.015. A shape function that understates its distance only
            // costs extra samples, but one that overstates it near the outline would leave jagged
            // pixels.
            if (std::abs(centreDistance) < pixelReach) {
                coverage =
                    AveragePixel(x, y, width, height, [&](Vec2 p) { return shape(p) < 0.0f ? 1.0f : 0.0f; });
            }
            image.alpha[static_cast<std::size_t>(y) * width + x] = ToByte(coverage);
        }
    }
    return image;
}

AlphaImage RenderGlow(int width, int height, const GlowFunction& glow) {
    AlphaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each sample is clamped before averaging, so one value above 1 cannot make up for
            // dark neighbours in the same pixel.
            const float opacity =
                AveragePixel(x, y, width, height, [&](Vec2 p) { return std::clamp(glow(p), 0.0f, 1.0f); });
            image.alpha[static_cast<std::size_t>(y) * width + x] = ToByte(opacity);
        }
    }
    return image;
}

bool SavePng(const AlphaImage& image, const std::string& path) {
    // The smart pointer frees the surface on every return path, including a failed save.
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
        SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) {
        std::fprintf(stderr, "artgen: cannot create a %dx%d surface: %s\n", image.width, image.height,
                     SDL_GetError());
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        // Rows are found through pitch, since SDL may pad them beyond width * 4 bytes.
        auto* row =
            static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* pixel = row + x * 4;
            // RGBA32 fixes the byte order as R, G, B, A on any machine, so index 3 is alpha.
            // Transparent pixels stay white too, which avoids dark fringes when the picture is
            // scaled with filtering.
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = image.alpha[static_cast<std::size_t>(y) * image.width + x];
        }
    }
    if (IMG_SavePNG(surface.get(), path.c_str()) != 0) {
        std::fprintf(stderr, "artgen: cannot write %s: %s\n", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace artgen
