// Rectangle bounds under a transform, used for bounding boxes and hit tests.
#include "engine/geometry.h"

#include <algorithm>

namespace engine {

// Carries the four corners through `t` and keeps their axis-aligned hull.
Rect transformRect(const Affine& t, Rect r) {
    const Point corners[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                              t.apply({r.maxX(), r.maxY()}), t.apply({r.minX(), r.maxY()})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace engine
