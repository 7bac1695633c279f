#include "Icons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The block, button, panel and key of the whole layout: a plain opaque square.
AlphaImage DrawSquare(int width, int height) {
    return RenderShape(width, height, [](Vec2) { return -1.0f; });
}

// Gloss spot for the corner of blocks: brightest in the middle, fading to nothing at the rim.
AlphaImage DrawLight(int width, int height) {
    return RenderGlow(width, height, [](Vec2 p) {
        const float r = Length(p - Vec2{0.5f, 0.5f}) / 0.5f;
        const float falloff = 1.0f - Smooth(0.0f, 1.0f, r);
        return falloff * falloff;
    });
}

// Play symbol: a right-pointing triangle with slightly rounded corners, centred by its area.
AlphaImage DrawPlay(int width, int height) {
    const std::vector<Vec2> triangle{{0.27f, 0.17f}, {0.27f, 0.83f}, {0.84f, 0.5f}};
    return RenderShape(width, height, [triangle](Vec2 p) { return PolygonDistance(p, triangle) - 0.03f; });
}

float SpeakerDistance(Vec2 p) {
    const std::vector<Vec2> body{{0.1f, 0.38f},  {0.27f, 0.38f}, {0.49f, 0.18f},
                                 {0.49f, 0.82f}, {0.27f, 0.62f}, {0.1f, 0.62f}};
    return PolygonDistance(p, body) - 0.02f;
}

// Speaker with two sound waves.
AlphaImage DrawSoundOn(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        const Vec2 mouth{0.5f, 0.5f};
        float d = SpeakerDistance(p);
        d = Union(d, ArcDistance(p, mouth, 0.16f, -45.0f, 45.0f, 0.065f));
        d = Union(d, ArcDistance(p, mouth, 0.3f, -48.0f, 48.0f, 0.065f));
        return d;
    });
}

// Off mark laid over the speaker and the music note: one bold slash.
AlphaImage DrawOffMark(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        return SegmentDistance(p, {0.16f, 0.16f}, {0.84f, 0.84f}, 0.11f);
    });
}

// Two beamed eighth notes.
AlphaImage DrawMusicNote(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        const float tilt = -0.45f;
        float d = EllipseDistance(p, {0.28f, 0.76f}, 0.13f, 0.09f, tilt);
        d = Union(d, EllipseDistance(p, {0.7f, 0.68f}, 0.13f, 0.09f, tilt));
        d = Union(d, SegmentDistance(p, {0.385f, 0.74f}, {0.385f, 0.24f}, 0.05f));
        d = Union(d, SegmentDistance(p, {0.805f, 0.66f}, {0.805f, 0.16f}, 0.05f));
        const std::vector<Vec2> beam{{0.36f, 0.2f}, {0.83f, 0.11f}, {0.83f, 0.23f}, {0.36f, 0.32f}};
        return Union(d, PolygonDistance(p, beam));
    });
}

// Merge burst: a bright ring with a soft flash inside and eight fading rays.
AlphaImage DrawBurst(int width, int height) {
    return RenderGlow(width, height, [](Vec2 p) {
        const Vec2 d = p - Vec2{0.5f, 0.5f};
        const float r = Length(d);
        const float ringOffset = (r - 0.3f) / 0.045f;
        const float ring = std::exp(-ringOffset * ringOffset);
        const float flash = 0.45f * std::pow(1.0f - Smooth(0.0f, 0.3f, r), 2.0f);
        const float angle = std::atan2(d.y, d.x);
        const float spoke = std::pow(std::abs(std::cos(4.0f * angle)), 24.0f);
        const float rays = 0.8f * spoke * Smooth(0.08f, 0.22f, r) * (1.0f - Smooth(0.3f, 0.49f, r));
        // Screen blend keeps overlaps below full opacity without hard seams.
        const float lit = 1.0f - (1.0f - ring) * (1.0f - flash) * (1.0f - rays);
        return lit * (1.0f - Smooth(0.44f, 0.5f, r));
    });
}

std::vector<Vec2> StarCorners(int points, float outer, float inner) {
    std::vector<Vec2> corners;
    for (int i = 0; i < points * 2; ++i) {
        const float radius = (i % 2 == 0) ? outer : inner;
        corners.push_back(PointOnCircle({0.5f, 0.5f}, radius, 90.0f + 180.0f * i / points));
    }
    return corners;
}

// Spark for particles: a four-pointed star with a faint halo.
AlphaImage DrawStar(int width, int height) {
    const std::vector<Vec2> star = StarCorners(4, 0.47f, 0.12f);
    return RenderGlow(width, height, [star](Vec2 p) {
        const float d = PolygonDistance(p, star);
        const float body = 1.0f - Smooth(-0.004f, 0.004f, d);
        const float halo = 0.35f * std::pow(1.0f - Smooth(0.0f, 0.32f, Length(p - Vec2{0.5f, 0.5f})), 2.0f);
        return std::max(body, halo);
    });
}

// Arrow head: a triangle with its tip at `tip`, pointing along `direction` (unit vector).
float ArrowHeadDistance(Vec2 p, Vec2 tip, Vec2 direction, float length, float halfWidth) {
    const Vec2 side{-direction.y, direction.x};
    const Vec2 base = tip - direction * length;
    const std::vector<Vec2> head{tip, base + side * halfWidth, base - side * halfWidth};
    return PolygonDistance(p, head) - 0.01f;
}

Vec2 Tangent(float degrees, bool clockwise) {
    const float radians = degrees * kPi / 180.0f;
    // Counter-clockwise travel on screen (y down): d/dθ of (cos θ, -sin θ).
    const Vec2 counter{-std::sin(radians), -std::cos(radians)};
    return clockwise ? counter * -1.0f : counter;
}

// Undo: an open circle turning back to the left at the top, with the head on its end.
// It sits in the upper part of the picture: the undo button shows its "x3" count over
// the lower part.
AlphaImage DrawUndo(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        const Vec2 centre{0.52f, 0.31f};
        const float radius = 0.15f;
        const float headAngle = 90.0f;
        float d = ArcDistance(p, centre, radius, -145.0f, headAngle, 0.075f);
        const Vec2 direction = Tangent(headAngle, false);
        const Vec2 tip = PointOnCircle(centre, radius, headAngle) + direction * 0.14f;
        return Union(d, ArrowHeadDistance(p, tip, direction, 0.18f, 0.13f));
    });
}

// Restart: an almost closed clockwise circle with an arrow head at its end.
AlphaImage DrawRestart(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        const Vec2 centre{0.5f, 0.52f};
        const float radius = 0.3f;
        const float headAngle = 55.0f;
        float d = ArcDistance(p, centre, radius, headAngle, headAngle + 290.0f, 0.1f);
        const Vec2 direction = Tangent(headAngle, true);
        const Vec2 tip = PointOnCircle(centre, radius, headAngle) + direction * 0.15f;
        return Union(d, ArrowHeadDistance(p, tip, direction, 0.2f, 0.17f));
    });
}

// Shift key: the outline of a broad upward arrow.
AlphaImage DrawShift(int width, int height) {
    const std::vector<Vec2> arrow{{0.5f, 0.12f},  {0.88f, 0.52f}, {0.67f, 0.52f}, {0.67f, 0.86f},
                                  {0.33f, 0.86f}, {0.33f, 0.52f}, {0.12f, 0.52f}};
    return RenderShape(width, height,
                       [arrow](Vec2 p) { return std::abs(PolygonDistance(p, arrow)) - 0.035f; });
}

// Delete key: a left-pointing key cap with an x cut out of it.
AlphaImage DrawDelete(int width, int height) {
    const std::vector<Vec2> cap{{0.06f, 0.5f}, {0.32f, 0.2f}, {0.93f, 0.2f}, {0.93f, 0.8f}, {0.32f, 0.8f}};
    return RenderShape(width, height, [cap](Vec2 p) {
        const float body = PolygonDistance(p, cap) - 0.025f;
        const Vec2 mid{0.61f, 0.5f};
        const float arm = 0.13f;
        float cross = SegmentDistance(p, mid + Vec2{-arm, -arm}, mid + Vec2{arm, arm}, 0.07f);
        cross = Union(cross, SegmentDistance(p, mid + Vec2{-arm, arm}, mid + Vec2{arm, -arm}, 0.07f));
        return Subtract(body, cross);
    });
}

// Right-pointing arrow (the game turns it round for the home button).
AlphaImage DrawArrow(int width, int height) {
    return RenderShape(width, height, [](Vec2 p) {
        const float shaft = SegmentDistance(p, {0.16f, 0.5f}, {0.6f, 0.5f}, 0.13f);
        return Union(shaft, ArrowHeadDistance(p, {0.86f, 0.5f}, {1.0f, 0.0f}, 0.34f, 0.3f));
    });
}

}  // namespace

const std::vector<IconRecipe>& AllIcons() {
    static const std::vector<IconRecipe> icons{
        {"SQ100.png", 100, 100, DrawSquare},      {"SQLight001.png", 60, 60, DrawLight},
        {"Play.png", 512, 512, DrawPlay},         {"soundOn.png", 400, 400, DrawSoundOn},
        {"soundOff3.png", 400, 400, DrawOffMark}, {"BGM001.png", 400, 400, DrawMusicNote},
        {"effect002.png", 256, 256, DrawBurst},   {"Star100.png", 100, 100, DrawStar},
        {"Undo003.png", 400, 400, DrawUndo},      {"ReGame005.png", 128, 128, DrawRestart},
        {"Shift002.png", 200, 200, DrawShift},    {"KeboardDel001.png", 200, 200, DrawDelete},
        {"Arrow03.png", 400, 400, DrawArrow},
    };
    return icons;
}

}  // namespace artgen
