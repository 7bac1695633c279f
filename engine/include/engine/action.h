// Timed actions. Build them with the functions below and start them with Node::run.
//
// Rules the game relies on:
//  - An action that ends sets exactly its end value: a move to (484, 484) lands on 484.
//  - A zero-duration action completes on its first step, and a sequence moves on to its
//    next action within the same step, so a run of zero-duration actions takes no frame.
//    Time left over when an action ends is handed to the next one of its sequence.
//  - A call-back may start or stop actions on any node, remove nodes or replace the
//    scene while actions are being stepped.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry.h"

namespace engine {

class Node;

class Action {
public:
    virtual ~Action() = default;

    // Called once when the action begins on `target` (captures start values).
    virtual void start(Node& target);
    // Advances by dt seconds; returns the time left over once done (0 while running).
    virtual float step(float dt) = 0;
    virtual bool done() const = 0;
    // Total duration in seconds; negative for an action that never ends.
    virtual float duration() const = 0;
    // Stops the action for good: it does nothing more, even mid-step.
    virtual void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // True for an action that repeats forever (the headless "settle" ignores these).
    virtual bool endless() const { return false; }
    // Seconds until this action next finishes a piece of itself (an interval, the running
    // step of a sequence, the first part of a spawn to end); negative when that is not
    // known in advance. Stepping exactly this far lands on the moment a call-back runs.
    virtual float timeToNextEnd() const { return -1.0f; }

protected:
    Node* target_ = nullptr;
    bool cancelled_ = false;
};

using ActionPtr = std::unique_ptr<Action>;

// Interval actions: `seconds` may be 0.
ActionPtr moveTo(float seconds, Point target);
ActionPtr moveBy(float seconds, Point delta);
// Moves to `target` along `jumps` parabolic hops of the given height.
ActionPtr jumpTo(float seconds, Point target, float height, int jumps);
ActionPtr scaleTo(float seconds, float scale);
ActionPtr scaleTo(float seconds, float scaleX, float scaleY);
ActionPtr fadeIn(float seconds);   // to opacity 255
ActionPtr fadeOut(float seconds);  // to opacity 0
ActionPtr fadeTo(float seconds, std::uint8_t opacity);
ActionPtr delay(float seconds);

// Instant actions.
ActionPtr callBack(std::function<void()> fn);
ActionPtr callBackWithNode(std::function<void(Node*)> fn);

// Composition.
ActionPtr sequence(std::vector<ActionPtr> actions);
ActionPtr spawn(std::vector<ActionPtr> actions);
ActionPtr repeatForever(ActionPtr action);

// Variadic conveniences: sequence(moveTo(...), callBack(...)).
template <class... A>
ActionPtr sequence(ActionPtr first, A&&... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::forward<A>(rest)), ...);
    return sequence(std::move(v));
}
template <class... A>
ActionPtr spawn(ActionPtr first, A&&... rest) {
    std::vector<ActionPtr> v;
    v.push_back(std::move(first));
    (v.push_back(std::forward<A>(rest)), ...);
    return spawn(std::move(v));
}

// Steps every running action; owned by the director.
class ActionScheduler {
public:
    ActionScheduler();
    ~ActionScheduler();
    void add(Node& target, ActionPtr action);
    void stopAll(const Node& target);
    std::size_t countFor(const Node& target) const;
    // Actions started during a step are first stepped in the next one.
    void step(float dt);
    // Running actions that will end by themselves (repeat-forever ones excluded).
    std::size_t finiteCount() const;
    // The soonest timeToNextEnd() of those; negative when none of them knows it.
    float timeToNextEnd() const;
    std::size_t totalCount() const;
    void clear();

private:
    struct Entry;
    void dropDead();
    std::vector<std::unique_ptr<Entry>> entries_;
    bool stepping_ = false;
};

}  // namespace engine
