// DrawList: what one frame shows, as a flat list of quads in design units.
// `buildDrawList` walks the running scene (and a transition's outgoing scene) in
// drawing order; a renderer backend only has to draw the quads in order.
#pragma once

#include <cstddef>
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
    void clear() {
        quads_.clear();
        coming_.clear();
    }
    void add(const DrawQuad& q) { quads_.push_back(q); }
    // A quad covering the node content (0, 0)–(width, height) under `world`.
    void addRect(const Affine& world, float width, float height, const Bitmap* bitmap, Color tint,
                 std::uint8_t alpha);
    const std::vector<DrawQuad>& quads() const { return quads_; }
    // Takes off every quad from the `first` on.
    void dropQuadsFrom(std::size_t first) {
        if (first < quads_.size()) quads_.erase(quads_.begin() + static_cast<std::ptrdiff_t>(first), quads_.end());
    }

    // The pictures of the scene about to show, each once, in drawing order: while a fade
    // still shows the old scene, the new one's. Not drawn; a renderer may make their
    // textures ahead, a few a frame, so that the frame that first shows the new scene
    // finds them made.
    void addComing(const Bitmap* bitmap);
    const std::vector<const Bitmap*>& coming() const { return coming_; }

private:
    std::vector<DrawQuad> quads_;
    std::vector<const Bitmap*> coming_;
};

// Every visible node under `root` in z-order with its full transform.
void buildDrawList(const Node& root, DrawList& list);
// The director's frame: the scene on screen plus the black fade of a transition, and,
// while the fade still shows the old scene, the new scene's pictures as coming.
void buildFrame(const Director& director, DrawList& list);

}  // namespace engine
