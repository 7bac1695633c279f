// Layers and scenes: full-screen containers. Their content size is the visible design
// size of the director; they sit at (0, 0) with their anchor at the bottom-left.
//
// A layer class of the game overrides `setUp()` and is made with `create<T>()`
// (create.h); inside `setUp()` it first calls `initLayer()` or `initColorLayer()`.
#pragma once

#include <memory>

#include "engine/node.h"

namespace engine {

class Layer : public Node {
public:
    // Runs once right after construction; false makes creation fail.
    virtual bool setUp() { return initLayer(); }
    // Plain initialisation: full visible size, no drawing of its own.
    bool initLayer();

    const char* kind() const override { return "layer"; }
};

class ColorLayer : public Layer {
public:
    bool setUp() override { return initColorLayer(kBlack, 255); }
    // Fills the visible size with a colour at the given opacity.
    bool initColorLayer(Color color, std::uint8_t opacity);
    bool filled() const { return filled_; }

    const char* kind() const override { return "colorLayer"; }
    void draw(DrawList& list, const Affine& world) const override;

private:
    bool filled_ = false;
};

class Scene : public Node {
public:
    // An empty scene of the visible design size.
    static std::unique_ptr<Scene> make();

    const char* kind() const override { return "scene"; }
};

}  // namespace engine
