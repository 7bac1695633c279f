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
    fit.scale = std::min(outputPixels.width / design.width, outputPixels.height / design.height);
    fit.offsetX = (outputPixels.width - design.width * fit.scale) * 0.5f;
    fit.offsetY = (outputPixels.height - design.height * fit.scale) * 0.5f;
    return fit;
}

engine::Point designToPixel(const ViewFit& fit, engine::Point design) {
    return {fit.offsetX + design.x * fit.scale, fit.offsetY + (fit.design.height - design.y) * fit.scale};
}

engine::Point pixelToDesign(const ViewFit& fit, engine::Point pixel) {
    return {(pixel.x - fit.offsetX) / fit.scale, fit.design.height - (pixel.y - fit.offsetY) / fit.scale};
}

engine::Point windowToDesign(engine::Point windowPos, engine::Size windowSize, engine::Size drawableSize,
                             engine::Size design) {
    float toPixelsX = windowSize.width > 0.0f ? drawableSize.width / windowSize.width : 1.0f;
    float toPixelsY = windowSize.height > 0.0f ? drawableSize.height / windowSize.height : 1.0f;
    engine::Point pixel{windowPos.x * toPixelsX, windowPos.y * toPixelsY};
    return pixelToDesign(fitDesign(design, drawableSize), pixel);
}

}  // namespace platform
