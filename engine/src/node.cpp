// The scene graph's element: tree ownership, transforms and the hooks that keep a
// destroyed node out of the action scheduler, the event dispatcher and the HTTP client.
#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "director_access.h"
#include "engine/action.h"
#include "engine/runtime.h"
#include "engine/storage.h"

namespace engine {
namespace detail {
// Cuts a node and its subtree off from the engine's services. Runs when the node
// leaves the tree, so a buried node neither steps nor hears events before it is freed.
void retireSubtree(Node& node) {
    if (!runtimeStarted()) return;
    director().actions().stopAll(node);
    eventDispatcher().removeListenersOf(&node);
    httpClient().dropRepliesFor(&node);
    for (const auto& child : node.children()) retireSubtree(*child);
}
}  // namespace detail

namespace {
// Ties in z-order draw in the order the children were added, across the whole tree.
unsigned long nextArrival = 0;
}  // namespace

Node::Node() = default;

Node::~Node() {
    // Actions first: none of them may step a child that is about to go.
    if (runtimeStarted()) {
        director().actions().stopAll(*this);
        eventDispatcher().removeListenersOf(this);
        httpClient().dropRepliesFor(this);
    }
    children_.clear();
}

std::unique_ptr<Node> Node::make() { return std::unique_ptr<Node>(new Node); }

void* Node::operator new(std::size_t size, const std::nothrow_t&) noexcept { return obtainStorage(size); }

void* Node::operator new(std::size_t size) {
    void* memory = obtainStorage(size);
    if (!memory) {
        std::fputs("engine: out of memory for a node\n", stderr);
        std::abort();
    }
    return memory;
}

void Node::operator delete(void* memory) noexcept { releaseStorage(memory); }

void Node::adopt(std::unique_ptr<Node> child, int z) {
    if (!child) return;
    child->parent_ = this;
    child->zOrder_ = z;
    child->arrival_ = ++nextArrival;
    children_.push_back(std::move(child));
    notePictureChange();
}

std::unique_ptr<Node> Node::detach(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    notePictureChange();
    return owned;
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

void Node::removeChild(Node* child) {
    std::unique_ptr<Node> owned = detach(child);
    if (!owned) return;
    detail::retireSubtree(*owned);
    // While a frame or an event is being handled, someone up the stack may still be
    // inside this node: keep it alive until that work returns.
    if (runtimeStarted() && director().busy()) {
        detail::DirectorAccess::bury(director(), std::move(owned));
    }
}

std::vector<Node*> Node::sortedChildren() const {
    std::vector<Node*> sorted;
    sorted.reserve(children_.size());
    for (const auto& child : children_) sorted.push_back(child.get());
    std::stable_sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) {
        if (a->zOrder_ != b->zOrder_) return a->zOrder_ < b->zOrder_;
        return a->arrival_ < b->arrival_;
    });
    return sorted;
}

const Node* Node::root() const {
    const Node* node = this;
    while (node->parent_) node = node->parent_;
    return node;
}

Affine Node::localTransform() const {
    // Exact values for the common angles keep unrotated layouts free of rounding noise.
    double cosine = 1.0, sine = 0.0;
    if (rotation_ != 0.0f) {
        const double radians = static_cast<double>(rotation_) * 3.14159265358979323846 / 180.0;
        cosine = std::cos(radians);
        sine = std::sin(radians);
    }
    // Clockwise on screen with y pointing up.
    Affine t;
    t.a = static_cast<float>(cosine * scaleX_);
    t.b = static_cast<float>(-sine * scaleX_);
    t.c = static_cast<float>(sine * scaleY_);
    t.d = static_cast<float>(cosine * scaleY_);
    const float ax = anchor_.x * contentSize_.width;
    const float ay = anchor_.y * contentSize_.height;
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

Affine Node::worldTransform() const {
    Affine world = localTransform();
    for (const Node* up = parent_; up; up = up->parent_) world = world.then(up->localTransform());
    return world;
}

Rect Node::boundingBox() const {
    return transformRect(localTransform(), {0.0f, 0.0f, contentSize_.width, contentSize_.height});
}

void Node::run(std::unique_ptr<Action> action) {
    if (!action || !runtimeStarted()) return;
    director().actions().add(*this, std::move(action));
}

void Node::stopAllActions() {
    if (runtimeStarted()) director().actions().stopAll(*this);
}

std::size_t Node::runningActionCount() const {
    return runtimeStarted() ? director().actions().countFor(*this) : 0;
}

void Node::draw(DrawList&, const Affine&) const {}

}  // namespace engine
