// Node: the scene graph's element. Every node kind derives from it.
//
// Ownership: a node owns its children. A removed node is destroyed together with its
// children, its running actions, its event listeners and any HTTP reply still addressed
// to it. Removal that happens while the engine is stepping a frame or dispatching an
// event is completed when that work returns, so a call-back may remove any node
// (itself included) safely.
//
// Drawing: every setter of a drawn property, and every change to the tree, counts as a
// picture change (changes.h), so a loop knows when the screen is out of date.
//
// Storage: nodes are made in zero-filled storage (storage.h), but every field of every
// node class has its own initialiser: nothing relies on the fill.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/changes.h"
#include "engine/geometry.h"

namespace engine {

class Action;
class DrawList;

class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A plain node with no content.
    static std::unique_ptr<Node> make();

    // Storage for every node kind (storage.h); the nothrow form yields null when there is
    // no memory, the plain one ends the program with a message.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

    // --- tree ---------------------------------------------------------------------
    // Adds a child at local z-order z and returns it (still owned by this node).
    template <class T>
    T* add(std::unique_ptr<T> child, int z = 0) {
        T* raw = child.get();
        adopt(std::unique_ptr<Node>(std::move(child)), z);
        return raw;
    }
    // Detaches and destroys this node (see the ownership note above).
    void removeFromParent();
    // Detaches and destroys one child.
    void removeChild(Node* child);
    Node* parent() const { return parent_; }
    // Children in drawing order: ascending z-order, ties in the order they were added.
    std::vector<Node*> sortedChildren() const;
    const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
    // The root of the tree this node is in.
    const Node* root() const;

    // --- properties ---------------------------------------------------------------
    Point position() const { return position_; }
    void setPosition(Point p) { changeDrawn(position_, p); }
    void setPosition(float x, float y) { changeDrawn(position_, Point{x, y}); }

    // (0, 0) is the content's bottom-left corner, (1, 1) its top-right.
    Point anchor() const { return anchor_; }
    void setAnchor(Point a) { changeDrawn(anchor_, a); }

    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    // The uniform scale; meaningful when x and y agree.
    float scale() const { return scaleX_; }
    void setScale(float s) { setScale(s, s); }
    void setScale(float sx, float sy) {
        changeDrawn(scaleX_, sx);
        changeDrawn(scaleY_, sy);
    }
    void setScaleX(float sx) { changeDrawn(scaleX_, sx); }
    void setScaleY(float sy) { changeDrawn(scaleY_, sy); }

    // Degrees, positive turns clockwise on screen.
    float rotation() const { return rotation_; }
    void setRotation(float degrees) { changeDrawn(rotation_, degrees); }

    // 0..255. Opacity and colour belong to this node alone; children keep their own.
    std::uint8_t opacity() const { return opacity_; }
    void setOpacity(std::uint8_t o) { changeDrawn(opacity_, o); }
    Color color() const { return color_; }
    virtual void setColor(Color c) { changeDrawn(color_, c); }

    // Local z-order among siblings; negative draws behind the parent.
    int zOrder() const { return zOrder_; }
    void setZOrder(int z) { changeDrawn(zOrder_, z); }

    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    bool visible() const { return visible_; }
    void setVisible(bool v) { changeDrawn(visible_, v); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { changeDrawn(contentSize_, s); }

    // --- geometry -----------------------------------------------------------------
    // Maps this node's own (unscaled, bottom-left origin) coordinates into its parent's.
    Affine localTransform() const;
    // Maps this node's own coordinates into the root's.
    Affine worldTransform() const;
    // The content rectangle carried by anchor, scale, rotation and position into the
    // parent's coordinates, axis-aligned.
    Rect boundingBox() const;

    // --- actions ------------------------------------------------------------------
    // Starts an action on this node; it is first stepped in the next frame step.
    void run(std::unique_ptr<Action> action);
    // Stops every action of this node at once; none of them steps again.
    void stopAllActions();
    // Number of actions of this node still running.
    std::size_t runningActionCount() const;

    // --- kind -----------------------------------------------------------------------
    // "node", "image", "label", "layer", "colorLayer", "scene", "particles".
    virtual const char* kind() const { return "node"; }
    // Adds this node's own drawing (not its children's) to the list.
    virtual void draw(DrawList& list, const Affine& world) const;

private:
    void adopt(std::unique_ptr<Node> child, int z);
    std::unique_ptr<Node> detach(Node* child);

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    Point position_{0.0f, 0.0f};
    Point anchor_{0.0f, 0.0f};
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    std::uint8_t opacity_ = 255;
    Color color_ = kWhite;
    int zOrder_ = 0;
    unsigned long arrival_ = 0;
    int tag_ = -1;
    std::string name_;
    bool visible_ = true;
    Size contentSize_{0.0f, 0.0f};
};

}  // namespace engine
