/*
 * Computes signed distances from a point to discs, strokes, polygons, ellipses and arcs, negative
 * inside. Strokes measure to a centre line and subtract half the width, and polygon edges reuse
 * that code with width zero. Because results share one sign convention, Union and Subtract can
 * combine them with plain min and max. The functions hold no state, so call order is free.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace artgen {

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

float CircleDistance(Vec2 p, Vec2 centre, float radius) { return Length(p - centre) - radius; }

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b, float width) {
    const Vec2 along = b - a;
    const float lengthSquared = Dot(along, along);
    // The clamp makes points beyond an end measure to that end, which gives the round caps. A
    // zero-length segment takes t = 0 and becomes a dot around a.
    const float t = lengthSquared > 0.0f ? std::clamp(Dot(p - a, along) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return Length(p - (a + along * t)) - width * 0.5f;
}

float PolygonDistance(Vec2 p, const std::vector<Vec2>& corners) {
    // Nearest edge gives the distance, the crossing count (even-odd) the side.
    float nearest = 1e9f;
    bool inside = false;
    const std::size_t count = corners.size();
    // j trails i by one corner and starts at the last, so the closing edge is included. With no
    // corners the loop never runs and the result is 1e9, far outside.
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const Vec2 a = corners[j];
        const Vec2 b = corners[i];
        nearest = std::min(nearest, SegmentDistance(p, a, b, 0.0f));
        // The strict test on both ends counts a corner level with p once, and skips horizontal
        // edges, so the division below never sees b.y == a.y.
        const bool straddles = (a.y > p.y) != (b.y > p.y);
        if (straddles && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside ? -nearest : nearest;
}

float EllipseDistance(Vec2 p, Vec2 centre, float radiusX, float radiusY, float angle) {
    const Vec2 d = p - centre;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const Vec2 local{d.x * c + d.y * s, -d.x * s + d.y * c};
    const Vec2 scaled{local.x / radiusX, local.y / radiusY};
    const float k = Length(scaled);
    // Scale the unit-circle distance back by the local radius to keep edges even.
    return (k - 1.0f) * std::min(radiusX, radiusY);
}

Vec2 PointOnCircle(Vec2 centre, float radius, float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    return {centre.x + radius * std::cos(radians), centre.y - radius * std::sin(radians)};
}

float ArcDistance(Vec2 p, Vec2 centre, float radius, float fromDeg, float toDeg, float width) {
    const Vec2 d = p - centre;
    const float angle = std::atan2(-d.y, d.x) * 180.0f / std::numbers::pi_v<float>;
    const float span = toDeg - fromDeg;
    float offset = std::fmod(angle - fromDeg, 360.0f);
    // fmod keeps the sign of its dividend. For an arc from 55 to 345, a point at -30 gives -85,
    // then 275, which lies within the span of 290. The span needs toDeg >= fromDeg.
    if (offset < 0.0f) offset += 360.0f;
    if (offset <= span) return std::abs(Length(d) - radius) - width * 0.5f;
    const float toStart = Length(p - PointOnCircle(centre, radius, fromDeg));
    const float toEnd = Length(p - PointOnCircle(centre, radius, toDeg));
    return std::min(toStart, toEnd) - width * 0.5f;
}

float Union(float a, float b) { return std::min(a, b); }
// Negating the hole swaps its inside and outside: shape -0.1 with hole -0.05 gives 0.05, outside.
float Subtract(float shape, float hole) { return std::max(shape, -hole); }

}  // namespace artgen
