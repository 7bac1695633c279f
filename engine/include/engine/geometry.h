// Geometry: points, sizes, rectangles, colours and 2D affine transforms.
// All coordinates are design units with the origin at the bottom-left.
#pragma once

#include <cstdint>

namespace engine {

// A point or a vector: two floats, passed by value.
struct Point {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, float k) { return {a.x * k, a.y * k}; }
};

struct Size {
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(Size a, Size b) { return a.width == b.width && a.height == b.height; }
};

// Axis-aligned rectangle from its bottom-left corner.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float minX() const { return x; }
    float maxX() const { return x + width; }
    float minY() const { return y; }
    float maxY() const { return y + height; }
    // Edges count as inside: a tap exactly on a button's border hits it.
    bool contains(Point p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// Three 8-bit channels; opacity is a separate node property.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
};

inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The composition that applies this transform first and `outer` after it.
    Affine then(const Affine& outer) const {
        return {outer.a * a + outer.c * b,      outer.b * a + outer.d * b,
                outer.a * c + outer.c * d,      outer.b * c + outer.d * d,
                outer.a * tx + outer.c * ty + outer.tx, outer.b * tx + outer.d * ty + outer.ty};
    }
};

// The axis-aligned bounds of a rectangle carried through a transform.
Rect transformRect(const Affine& t, Rect r);

}  // namespace engine
