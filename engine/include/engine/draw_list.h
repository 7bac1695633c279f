// DrawList: what one frame shows, as a flat list of quads in design units.
// `buildDrawList` walks the running scene (and a transition's outgoing scene) in
// drawing order; a renderer backend only has to draw the quads in order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/bitmap.h"
#include "engine/geometry.h"

namespace engine {

class Node;
class Director;

struct DrawQuad {
    // Corners in design units: bottom-left, bottom-right, top-right, top-left of the
    // source content. With a null bitmap the quad is a solid fill.
    Point corners[4];
    const Bitmap* bitmap = nullptr;
    Color tint = kWhite;
    std::uint8_t alpha = 255;
};

class DrawList {
public:
    void clear() { quads_.clear(); }
    void add(const DrawQuad& q) { quads_.push_back(q); }
    // A quad covering the node content (0, 0)–(width, height) under `world`.
    void addRect(const Affine& world, float width, float height, const Bitmap* bitmap, Color tint,
                 std::uint8_t alpha);
    const std::vector<DrawQuad>& quads() const { return quads_; }

private:
    std::vector<DrawQuad> quads_;
};

// Every visible node under `root` in z-order with its full transform.
void buildDrawList(const Node& root, DrawList& list);
// The director's frame: the scene on screen plus the black fade of a transition.
void buildFrame(const Director& director, DrawList& list);

}  // namespace engine
