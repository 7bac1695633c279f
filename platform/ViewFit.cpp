/*
 * Computes the scale and offsets that fit the design area into an output, and converts points both
 * ways with them. Both conversions flip the vertical axis, as design y grows upwards and pixel y
 * downwards.
 */
#include "platform/ViewFit.h"

#include <algorithm>

namespace platform {

ViewFit fitDesign(engine::Size design, engine::Size outputPixels) {
    ViewFit fit;
    fit.design = design;
    // A degenerate design or output (a minimised window) keeps the identity mapping.
    if (design.width <= 0.0f || design.height <= 0.0f || outputPixels.width <= 0.0f ||
        outputPixels.height <= 0.0f)
        return fit;
    // The smaller ratio keeps the whole design inside: 800 × 600 in 1920 × 1080 takes min(2.4,
    // 1.8) = 1.8, which leaves 480 pixels across and an offsetX of 240.
    float scale = std::min(outputPixels.width / design.width, outputPixels.height / design.height);
    fit.scaleX = fit.scaleY = scale;
    float barsX = outputPixels.width - design.width * scale;
    float barsY = outputPixels.height - design.height * scale;
    if (barsX < 1.0f)
        fit.scaleX = outputPixels.width / design.width;
    else
        fit.offsetX = barsX * 0.5f;
    if (barsY < 1.0f)
        fit.scaleY = outputPixels.height / design.height;
    else
        fit.offsetY = barsY * 0.5f;
    return fit;
}

engine::Point designToPixel(const ViewFit& fit, engine::Point design) {
    return {fit.offsetX + design.x * fit.scaleX, fit.offsetY + (fit.design.height - design.y) * fit.scaleY};
}

// A position on a bar gives a point outside the design area; nothing is clamped.
engine::Point pixelToDesign(const ViewFit& fit, engine::Point pixel) {
    return {(pixel.x - fit.offsetX) / fit.scaleX, fit.design.height - (pixel.y - fit.offsetY) / fit.scaleY};
}

engine::Point windowToDesign(engine::Point windowPos, engine::Size windowSize, engine::Size drawableSize,
                             engine::Size design) {
    // A zero window size counts as one pixel per point, which avoids dividing by zero.
    float toPixelsX = windowSize.width > 0.0f ? drawableSize.width / windowSize.width : 1.0f;
    float toPixelsY = windowSize.height > 0.0f ? drawableSize.height / windowSize.height : 1.0f;
    engine::Point pixel{windowPos.x * toPixelsX, windowPos.y * toPixelsY};
    return pixelToDesign(fitDesign(design, drawableSize), pixel);
}

}  // namespace platform
