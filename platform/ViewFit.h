// ViewFit: where the visible design area lands on an output of some pixel size, and the
// way back from a window position to design units. The picture keeps its shape: it is
// scaled uniformly to fit and centred, with black bars on the two other sides.
#pragma once

#include "engine/geometry.h"

namespace platform {

struct ViewFit {
    engine::Size design;   // the visible design area (units)
    float scaleX = 1.0f;   // output pixels per design unit, across
    float scaleY = 1.0f;   // ... and up; the two differ only by less than a pixel's worth
    float offsetX = 0.0f;  // left edge of the picture, output pixels
    float offsetY = 0.0f;  // top edge of the picture, output pixels
};

// Fits `design` into an output of `outputPixels`, centred. A bar thinner than one pixel
// is not drawn: the picture is stretched that little bit to fill the output instead.
ViewFit fitDesign(engine::Size design, engine::Size outputPixels);

// A design point (origin bottom-left) as an output pixel position (origin top-left).
engine::Point designToPixel(const ViewFit& fit, engine::Point design);

// An output pixel position (origin top-left) as a design point (origin bottom-left).
engine::Point pixelToDesign(const ViewFit& fit, engine::Point pixel);

// A position in window coordinates (what SDL reports for the mouse) as a design point.
// On a high-DPI display the drawable has more pixels than the window has coordinates.
engine::Point windowToDesign(engine::Point windowPos, engine::Size windowSize, engine::Size drawableSize,
                             engine::Size design);

}  // namespace platform
