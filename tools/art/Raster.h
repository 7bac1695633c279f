// Turns shapes into white RGBA images and writes them as PNG files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Geometry.h"

namespace artgen {

// A white image: only the alpha channel carries the picture, so the game can tint it.
struct AlphaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

// Signed distance in icon units (see Geometry.h).
using ShapeFunction = std::function<float(Vec2)>;
// Opacity 0..1 at a point in icon units.
using GlowFunction = std::function<float(Vec2)>;

// Fills the image where the shape is; edges are antialiased by supersampling each pixel.
AlphaImage RenderShape(int width, int height, const ShapeFunction& shape);
// Samples a soft opacity field, averaged over several points per pixel.
AlphaImage RenderGlow(int width, int height, const GlowFunction& glow);
// Writes the image as an RGBA PNG; returns false (and says why on stderr) on failure.
bool SavePng(const AlphaImage& image, const std::string& path);

}  // namespace artgen
