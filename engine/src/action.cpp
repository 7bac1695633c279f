// Timed actions and the scheduler that steps them once per frame.
#include "engine/action.h"

#include <algorithm>
#include <cmath>

#include "engine/node.h"

namespace engine {
namespace {
// Frames of 1/60 s add up to a duration only within float noise; a step that comes
// this close to the end finishes the action in that frame.
constexpr double kTimeSlack = 1e-5;

// Base of every action with a duration: tracks time, hands over the leftover and,
// on the last step, assigns the exact end value instead of interpolating to it.
class IntervalAction : public Action {
public:
    // A negative duration counts as zero. A zero-length action ends on its first step and hands on
    // the whole of it, so it costs a sequence no time.
    explicit IntervalAction(float seconds) : duration_(std::max(0.0f, seconds)) {}

    // Clears time and the done flag so one object can run many times, as RepeatForever needs.
    // `begin` reads the node here, not at construction, so an action later in a sequence starts
    // from where the previous one left the node.
    void start(Node& target) override {
        Action::start(target);
        elapsed_ = 0.0;
        done_ = false;
        begin(target);
    }
    float step(float dt) override {
        if (cancelled_ || done_ || !target_) return 0.0f;
        elapsed_ += dt;
        // With a duration of 0.1 and steps of 0.04, the third step reaches 0.12, finishes and
        // returns the 0.02 it did not need.
        if (elapsed_ + kTimeSlack >= duration_) {
            done_ = true;
            finish(*target_);
            // The slack can finish an action slightly early, which would make the difference
            // negative; the leftover is never below zero.
            return static_cast<float>(std::max(0.0, elapsed_ - duration_));
        }
        // With a `dt` of zero or more, a zero duration has already finished above, so this never
        // divides by zero.
        update(*target_, static_cast<float>(elapsed_ / duration_));
        return 0.0f;
    }
    bool done() const override { return done_; }
    float duration() const override { return duration_; }
    float timeToNextEnd() const override {
        return done_ ? 0.0f : static_cast<float>(std::max(0.0, duration_ - elapsed_));
    }

protected:
    virtual void begin(Node& target) = 0;
    // `t` runs from 0 to 1 (exclusive).
    virtual void update(Node& target, float t) = 0;
    virtual void finish(Node& target) = 0;

private:
    float duration_;
    double elapsed_ = 0.0;
    bool done_ = false;
};

float lerp(float from, float to, float t) { return from + (to - from) * t; }

class MoveTo : public IntervalAction {
public:
    MoveTo(float seconds, Point target, bool relative)
        : IntervalAction(seconds), goal_(target), relative_(relative) {}

protected:
    // `goal_` is a position or an offset, settled anew at each start. A repeated moveBy of 10 from
    // x = 5 therefore ends at 15, then 25, then 35.
    void begin(Node& node) override {
        from_ = node.position();
        to_ = relative_ ? from_ + goal_ : goal_;
    }
    // Writes a position worked out from the start point, not a change to the current one. Two
    // moves running on one node do not add up: the one stepped last wins.
    void update(Node& node, float t) override { node.setPosition(lerp(from_.x, to_.x, t), lerp(from_.y, to_.y, t)); }
    void finish(Node& node) override { node.setPosition(to_); }

private:
    Point goal_;
    bool relative_;
    Point from_, to_;
};

class JumpTo : public IntervalAction {
public:
    // At least one jump, since zero would leave `hops` at 0 and flatten the path into a plain
    // glide.
    JumpTo(float seconds, Point target, float height, int jumps)
        : IntervalAction(seconds), to_(target), height_(height), jumps_(std::max(1, jumps)) {}

protected:
    void begin(Node& node) override { from_ = node.position(); }
    void update(Node& node, float t) override {
        // Each hop is a parabola: 4 * frac * (1 - frac) is 0 at both ends and 1 in the middle.
        // With two jumps of height 100, t = 0.125 gives frac 0.25 and a lift of 75, t = 0.25 gives
        // the full 100, and t = 0.5 is back on the line.
        const float hops = t * static_cast<float>(jumps_);
        const float frac = hops - std::floor(hops);
        const float lift = height_ * 4.0f * frac * (1.0f - frac);
        node.setPosition(lerp(from_.x, to_.x, t), lerp(from_.y, to_.y, t) + lift);
    }
    void finish(Node& node) override { node.setPosition(to_); }

private:
    Point to_;
    float height_;
    int jumps_;
    Point from_;
};

class ScaleTo : public IntervalAction {
public:
    ScaleTo(float seconds, float sx, float sy) : IntervalAction(seconds), toX_(sx), toY_(sy) {}

protected:
    void begin(Node& node) override {
        fromX_ = node.scaleX();
        fromY_ = node.scaleY();
    }
    void update(Node& node, float t) override { node.setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t)); }
    void finish(Node& node) override { node.setScale(toX_, toY_); }

private:
    float toX_, toY_;
    float fromX_ = 1.0f, fromY_ = 1.0f;
};

class FadeTo : public IntervalAction {
public:
    FadeTo(float seconds, std::uint8_t opacity) : IntervalAction(seconds), to_(opacity) {}

protected:
    void begin(Node& node) override { from_ = node.opacity(); }
    void update(Node& node, float t) override {
        const float value = lerp(static_cast<float>(from_), static_cast<float>(to_), t);
        // Rounded and clamped before narrowing, as a value outside 0 to 255 would wrap around in a
        // byte. Halfway from 255 to 0 is 127.5, stored as 128.
        node.setOpacity(static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
    }
    void finish(Node& node) override { node.setOpacity(to_); }

private:
    std::uint8_t to_;
    std::uint8_t from_ = 255;
};

class Delay : public IntervalAction {
public:
    using IntervalAction::IntervalAction;

protected:
    // The empty hooks leave the node alone; the base class's clock does all the work, including
    // passing on the leftover.
    void begin(Node&) override {}
    void update(Node&, float) override {}
    void finish(Node&) override {}
};

// Runs a function once, on its first step, and hands the whole step on.
class CallBack : public Action {
public:
    explicit CallBack(std::function<void(Node*)> fn) : fn_(std::move(fn)) {}

    void start(Node& target) override {
        Action::start(target);
        // Cleared at each start, so a call-back inside a repeated sequence runs again in every
        // round.
        done_ = false;
    }
    float step(float dt) override {
        if (cancelled_ || done_) return 0.0f;
        // Marked done first: the function may stop or remove this very action's node.
        done_ = true;
        if (fn_) fn_(target_);
        // Takes no time, so the next action of a sequence gets the full step within the same
        // frame.
        return dt;
    }
    bool done() const override { return done_; }
    float duration() const override { return 0.0f; }
    float timeToNextEnd() const override { return 0.0f; }

private:
    std::function<void(Node*)> fn_;
    bool done_ = false;
};

// Shared by the composites: cancelling one cancels everything inside it.
class CompositeAction : public Action {
public:
    // Null actions are dropped here, keeping the order of the rest, so the loops over `actions_`
    // can use each pointer unchecked.
    explicit CompositeAction(std::vector<ActionPtr> actions) : actions_(std::move(actions)) {
        actions_.erase(std::remove(actions_.begin(), actions_.end(), nullptr), actions_.end());
    }
    // Reaches the children too, because a call-back may cancel the composite while one of them is
    // in the middle of its step.
    void cancel() override {
        Action::cancel();
        for (auto& action : actions_) action->cancel();
    }
    // One endless child makes the whole composite endless, which keeps it out of the scheduler's
    // finite count and its next-end time.
    bool endless() const override {
        return std::any_of(actions_.begin(), actions_.end(), [](const ActionPtr& a) { return a->endless(); });
    }

protected:
    std::vector<ActionPtr> actions_;
};

class Sequence : public CompositeAction {
public:
    using CompositeAction::CompositeAction;

    // Starts the first child only; `step` starts each later one when its predecessor ends. An
    // empty sequence is done at once.
    void start(Node& target) override {
        Action::start(target);
        current_ = 0;
        if (!actions_.empty()) actions_[0]->start(target);
    }
    // Runs as many children as the step has time for, passing each one's leftover to the next. If
    // a move ends with 0.02 to spare, a call-back after it runs and a delay after that begins with
    // 0.02 already spent, so no time is lost at the joins.
    float step(float dt) override {
        float left = dt;
        while (!cancelled_ && current_ < actions_.size()) {
            left = actions_[current_]->step(left);
            // A call-back may have stopped this sequence; touch nothing more then.
            if (cancelled_) return 0.0f;
            // An unfinished child has used up the whole step.
            if (!actions_[current_]->done()) return 0.0f;
            ++current_;
            if (current_ < actions_.size()) actions_[current_]->start(*target_);
        }
        return cancelled_ ? 0.0f : left;
    }
    // A cancelled sequence never reports done; the scheduler tests for cancellation separately.
    bool done() const override { return !cancelled_ && current_ >= actions_.size(); }
    // The end of the current child, not of the sequence: delays of 1 and 2 seconds give 0.75 after
    // the first quarter second.
    float timeToNextEnd() const override {
        return current_ < actions_.size() ? actions_[current_]->timeToNextEnd() : 0.0f;
    }
    // A negative duration means no end, so one such child makes the sum -1 rather than a
    // misleading total.
    float duration() const override {
        float total = 0.0f;
        for (const auto& action : actions_) {
            if (action->duration() < 0.0f) return -1.0f;
            total += action->duration();
        }
        return total;
    }

private:
    std::size_t current_ = 0;
};

class Spawn : public CompositeAction {
public:
    using CompositeAction::CompositeAction;

    void start(Node& target) override {
        Action::start(target);
        done_ = actions_.empty();
        for (auto& action : actions_) action->start(target);
    }
    // Every unfinished child gets the same full step. The leftover is the smallest among those
    // ending now, which is that of the longest: with steps of 0.05, children of 0.12 and 0.14 both
    // end at 0.15, leaving 0.03 and 0.01, and 0.01 is returned.
    float step(float dt) override {
        if (cancelled_ || done_) return 0.0f;
        bool allDone = true;
        float left = dt;
        for (auto& action : actions_) {
            if (action->done()) continue;
            const float rest = action->step(dt);
            // A child's call-back may have cancelled this spawn; the remaining children must not
            // step then.
            if (cancelled_) return 0.0f;
            if (action->done()) {
                left = std::min(left, rest);
            } else {
                allDone = false;
            }
        }
        done_ = allDone;
        return done_ ? left : 0.0f;
    }
    bool done() const override { return done_; }
    // The earliest end among the children still running, skipping negative answers; -1 if none
    // gives a time.
    float timeToNextEnd() const override {
        float soonest = -1.0f;
        for (const auto& action : actions_) {
            if (action->done()) continue;
            const float t = action->timeToNextEnd();
            if (t >= 0.0f && (soonest < 0.0f || t < soonest)) soonest = t;
        }
        return done_ ? 0.0f : soonest;
    }
    float duration() const override {
        float longest = 0.0f;
        for (const auto& action : actions_) {
            if (action->duration() < 0.0f) return -1.0f;
            longest = std::max(longest, action->duration());
        }
        return longest;
    }

private:
    bool done_ = false;
};

class RepeatForever : public Action {
public:
    explicit RepeatForever(ActionPtr inner) : inner_(std::move(inner)) {}

    void start(Node& target) override {
        Action::start(target);
        if (inner_) inner_->start(target);
    }
    // With an inner duration of 0.04 and a step of 0.1, the first run leaves 0.06, the second
    // 0.02, and the third ends the frame half done.
    float step(float dt) override {
        if (cancelled_ || !inner_) return 0.0f;
        float left = inner_->step(dt);
        // A short inner action may fit several times into one frame; one that takes no
        // time at all runs once per frame so the loop always ends.
        for (int cycle = 0; cycle < 1000 && !cancelled_ && inner_->done(); ++cycle) {
            // Restarted before the checks that leave the loop, so the next frame steps a fresh run
            // instead of a finished one.
            inner_->start(*target_);
            if (inner_->duration() <= 0.0f || left <= 0.0f) break;
            left = inner_->step(left);
        }
        return 0.0f;
    }
    bool done() const override { return false; }
    float duration() const override { return -1.0f; }
    void cancel() override {
        Action::cancel();
        if (inner_) inner_->cancel();
    }
    bool endless() const override { return true; }

private:
    ActionPtr inner_;
};

}  // namespace

// Keeps a plain pointer and does not own the node, so actions must be stopped before their node is
// freed.
void Action::start(Node& target) { target_ = &target; }

ActionPtr moveTo(float seconds, Point target) { return std::make_unique<MoveTo>(seconds, target, false); }
ActionPtr moveBy(float seconds, Point delta) { return std::make_unique<MoveTo>(seconds, delta, true); }
ActionPtr jumpTo(float seconds, Point target, float height, int jumps) {
    return std::make_unique<JumpTo>(seconds, target, height, jumps);
}
ActionPtr scaleTo(float seconds, float scale) { return std::make_unique<ScaleTo>(seconds, scale, scale); }
ActionPtr scaleTo(float seconds, float scaleX, float scaleY) {
    return std::make_unique<ScaleTo>(seconds, scaleX, scaleY);
}
// Fades from the opacity the node has at the start; it does not set it to 0 first.
ActionPtr fadeIn(float seconds) { return std::make_unique<FadeTo>(seconds, 255); }
ActionPtr fadeOut(float seconds) { return std::make_unique<FadeTo>(seconds, 0); }
ActionPtr fadeTo(float seconds, std::uint8_t opacity) { return std::make_unique<FadeTo>(seconds, opacity); }
ActionPtr delay(float seconds) { return std::make_unique<Delay>(seconds); }

ActionPtr callBack(std::function<void()> fn) {
    return std::make_unique<CallBack>([fn = std::move(fn)](Node*) {
        // Tested here because the wrapping lambda is never empty, so CallBack's own test could not
        // notice an empty `fn`.
        if (fn) fn();
    });
}
ActionPtr callBackWithNode(std::function<void(Node*)> fn) { return std::make_unique<CallBack>(std::move(fn)); }

ActionPtr sequence(std::vector<ActionPtr> actions) { return std::make_unique<Sequence>(std::move(actions)); }
ActionPtr spawn(std::vector<ActionPtr> actions) { return std::make_unique<Spawn>(std::move(actions)); }
ActionPtr repeatForever(ActionPtr action) { return std::make_unique<RepeatForever>(std::move(action)); }

// --- scheduler ------------------------------------------------------------------------

struct ActionScheduler::Entry {
    // Only compared as an address by the scheduler, never followed.
    const Node* target = nullptr;
    ActionPtr action;
    // Stopped or finished; the entry is dropped once no step is running.
    bool dead = false;
};

ActionScheduler::ActionScheduler() = default;
ActionScheduler::~ActionScheduler() { clear(); }

// The action starts at once, so it reads the node as it is now, but time first passes for it in a
// later step.
void ActionScheduler::add(Node& target, ActionPtr action) {
    if (!action) return;
    action->start(target);
    auto entry = std::make_unique<Entry>();
    entry->target = &target;
    entry->action = std::move(action);
    entries_.push_back(std::move(entry));
}

void ActionScheduler::stopAll(const Node& target) {
    for (auto& entry : entries_) {
        if (entry->target != &target || entry->dead) continue;
        entry->dead = true;
        entry->action->cancel();
    }
    // `step` walks the list by index, so entries may not be removed under it; it drops the dead
    // ones itself when it ends.
    if (!stepping_) dropDead();
}

std::size_t ActionScheduler::countFor(const Node& target) const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) {
        return !e->dead && e->target == &target;
    }));
}

void ActionScheduler::step(float dt) {
    // A call-back that steps the scheduler again is ignored, so no action advances twice in a
    // frame.
    if (stepping_) return;
    stepping_ = true;
    // Entries added by call-backs land after `count` and wait for the next frame.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Entries are held by pointer, so this reference stays valid when a call-back adds an
        // action and the vector grows.
        Entry& entry = *entries_[i];
        // An earlier entry's call-back may have stopped this one during the same pass.
        if (entry.dead) continue;
        entry.action->step(dt);
        if (entry.action->done() || entry.action->cancelled()) entry.dead = true;
    }
    stepping_ = false;
    dropDead();
}

std::size_t ActionScheduler::finiteCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
        return !e->dead && !e->action->endless();
    }));
}

// Lets a caller learn how long until some finite action, or the current part of one, ends; -1 when
// there is none.
float ActionScheduler::timeToNextEnd() const {
    float soonest = -1.0f;
    for (const auto& entry : entries_) {
        if (entry->dead || entry->action->endless()) continue;
        const float t = entry->action->timeToNextEnd();
        if (t >= 0.0f && (soonest < 0.0f || t < soonest)) soonest = t;
    }
    return soonest;
}

std::size_t ActionScheduler::totalCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->dead; }));
}

// May be called from a call-back: everything is cancelled at once, and the running step frees the
// entries afterwards.
void ActionScheduler::clear() {
    for (auto& entry : entries_) {
        entry->dead = true;
        entry->action->cancel();
    }
    if (!stepping_) dropDead();
}

void ActionScheduler::dropDead() {
    // Most steps end nothing: nothing to move then (this runs after every step).
    if (std::none_of(entries_.begin(), entries_.end(), [](const auto& e) { return e->dead; })) return;
    // Dead entries are moved out before they are destroyed: a call-back's captures may
    // own things whose destruction reaches back into this scheduler. The living keep
    // their order.
    std::vector<std::unique_ptr<Entry>> dead;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->dead) {
            dead.push_back(std::move(entries_[i]));
        } else if (kept != i) {
            // Closes the gaps: with B dead in A, B, C, D, A stays, C moves to slot 1 and D to slot
            // 2, then the list shrinks to three.
            entries_[kept++] = std::move(entries_[i]);
        } else {
            ++kept;
        }
    }
    // Shrunk before the dead are freed, so a destructor that calls back in finds only living
    // entries and no null slots.
    entries_.resize(kept);
    dead.clear();
}

}  // namespace engine
