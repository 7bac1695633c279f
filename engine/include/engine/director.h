// Director: the screen geometry, the running scene, scene changes and the frame loop.
//
// Screen geometry uses a fixed-width design policy: the design width always spans the
// screen and the visible design height follows the screen's aspect
// (screen height × design width / screen width, rounded up).
//
// One frame (`step`) is: step the actions by dt, advance a scene transition, deliver
// the HTTP replies that have arrived, free nodes removed during the frame. Input is
// delivered by the platform before the step and drawing happens after it. Tests call
// `step` and `advance` by hand, with no clock and no window.
#pragma once

#include <memory>

#include "engine/action.h"
#include "engine/geometry.h"

namespace engine {

class Node;
class Scene;
namespace detail {
struct DirectorAccess;
}

class Director {
public:
    Director();
    ~Director();

    // --- geometry ---
    void setScreenSize(Size pixels);
    Size screenSize() const { return screen_; }
    // Fixed-width policy with the given design width (the height is only the nominal shape).
    void setDesignResolution(Size design);
    Size designSize() const { return design_; }
    // The visible design area; every layer and scene takes it as content size.
    Size visibleSize() const;

    void setFrameInterval(float seconds) { frameInterval_ = seconds; }
    float frameInterval() const { return frameInterval_; }
    void setShowStats(bool show) { showStats_ = show; }
    bool showStats() const { return showStats_; }

    // --- scenes ---
    // Makes the first running scene, with no transition.
    void runWithScene(std::unique_ptr<Scene> scene);
    // The old scene fades to black over the first half of `fadeSeconds`, the new scene
    // fades in over the second half. The event dispatcher stays disabled while the
    // fade runs and is enabled when it ends; the old scene is freed then.
    void replaceScene(std::unique_ptr<Scene> scene, float fadeSeconds);
    // The scene being shown or faded in (the new one once a replacement began).
    Scene* runningScene() const { return running_.get(); }
    // The scene being faded out, or null.
    Scene* outgoingScene() const { return outgoing_.get(); }
    bool transitioning() const { return outgoing_ != nullptr || fadeDuration_ > 0.0f; }
    // 0..1: how dark the black fade overlay is right now.
    float fadeDarkness() const;
    // True while the outgoing scene is the one on screen (first half of a fade).
    bool showingOutgoing() const;

    // --- frame loop ---
    void step(float dt);
    // Steps `seconds` of simulated time in frames of 1/60 s.
    void advance(float seconds);
    // Going to the background stops the frame loop; coming back starts it again.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool paused() const { return paused_; }
    // Asks the application to end.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }
    // Simulated seconds stepped so far.
    double elapsed() const { return elapsed_; }
    unsigned long frameCount() const { return frames_; }

    ActionScheduler& actions() { return actions_; }
    const ActionScheduler& actions() const { return actions_; }

    // --- deferred removal ---
    // True while a frame step or an event dispatch is in progress: a node removed then
    // lives on until that work returns.
    bool busy() const { return busyDepth_ > 0; }
    // Frees every scene and buried node now (runtime shut-down).
    void releaseScenes();

private:
    // Only the engine's own node removal and event dispatch hold nodes through a busy
    // stretch, through detail::DirectorAccess.
    friend struct detail::DirectorAccess;
    void enterBusy() { ++busyDepth_; }
    void leaveBusy();
    void bury(std::unique_ptr<Node> node);
    void advanceTransition(float dt);
    void finishTransition();
    void freeBuried();
    // Frees a node now, or buries it while a frame or an event is being handled.
    void discard(std::unique_ptr<Node> node);

    Size screen_{640.0f, 1136.0f};
    Size design_{640.0f, 1136.0f};
    float frameInterval_ = 1.0f / 60.0f;
    bool showStats_ = false;
    std::unique_ptr<Scene> running_;
    std::unique_ptr<Scene> outgoing_;
    float fadeDuration_ = 0.0f;
    float fadeElapsed_ = 0.0f;
    bool paused_ = false;
    bool ended_ = false;
    double elapsed_ = 0.0;
    unsigned long frames_ = 0;
    int busyDepth_ = 0;
    bool stepping_ = false;
    bool fadeStartedInStep_ = false;
    ActionScheduler actions_;
    std::vector<std::unique_ptr<Node>> buried_;
};

}  // namespace engine
