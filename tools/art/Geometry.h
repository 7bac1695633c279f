// Signed-distance shapes for drawing our icons. Coordinates are in icon units:
// (0,0) is the top-left corner, (1,1) the bottom-right one, y grows downwards.
// A negative distance means the point lies inside the shape.
#pragma once

#include <vector>

namespace artgen {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

Vec2 operator+(Vec2 a, Vec2 b);
Vec2 operator-(Vec2 a, Vec2 b);
Vec2 operator*(Vec2 a, float s);
float Dot(Vec2 a, Vec2 b);
float Length(Vec2 a);

// Distance to a disc of the given radius.
float CircleDistance(Vec2 p, Vec2 centre, float radius);
// Distance to a stroke of the given width along the segment a-b, with round caps.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b, float width);
// Distance to a closed polygon (any winding, may be concave).
float PolygonDistance(Vec2 p, const std::vector<Vec2>& corners);
// Distance to an ellipse tilted by `angle` radians (an approximation good for antialiasing).
float EllipseDistance(Vec2 p, Vec2 centre, float radiusX, float radiusY, float angle);
// Distance to a round-capped stroke along a circle arc. Angles are in degrees,
// measured counter-clockwise on screen (0 = right, 90 = up), from `fromDeg` to `toDeg`.
float ArcDistance(Vec2 p, Vec2 centre, float radius, float fromDeg, float toDeg, float width);
// The point of a circle at an angle in degrees (counter-clockwise on screen).
Vec2 PointOnCircle(Vec2 centre, float radius, float degrees);

// Boolean combinations of shapes.
float Union(float a, float b);
float Subtract(float shape, float hole);

}  // namespace artgen
