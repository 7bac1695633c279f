// The director: screen geometry, the running scene, fade transitions and the frame step.
#include "engine/director.h"

#include <algorithm>
#include <cmath>

#include "engine/events.h"
#include "engine/http.h"
#include "engine/layer.h"
#include "engine/runtime.h"

namespace engine {
namespace detail {
void retireSubtree(Node& node);  // node.cpp
}

namespace {
// Same float-noise allowance as the actions: a fade of 0.6 s ends in frame 36.
constexpr float kTimeSlack = 1e-5f;
}  // namespace

Director::Director() = default;

Director::~Director() { releaseScenes(); }

void Director::setScreenSize(Size pixels) { changeDrawn(screen_, pixels); }

void Director::setDesignResolution(Size design) { changeDrawn(design_, design); }

Size Director::visibleSize() const {
    if (screen_.width <= 0.0f || screen_.height <= 0.0f) return design_;
    const double height = static_cast<double>(screen_.height) * design_.width / screen_.width;
    // Rounded up, but an exact fit (640 × 1136) must not gain a unit from float noise.
    return {design_.width, static_cast<float>(std::ceil(height - 1e-6))};
}

void Director::runWithScene(std::unique_ptr<Scene> scene) {
    std::unique_ptr<Node> old = std::move(running_);
    running_ = std::move(scene);
    notePictureChange();
    discard(std::move(old));
}

void Director::replaceScene(std::unique_ptr<Scene> scene, float fadeSeconds) {
    if (!scene) return;
    // A change during a fade first completes the fade that is running.
    if (transitioning()) finishTransition();
    outgoing_ = std::move(running_);
    running_ = std::move(scene);
    fadeElapsed_ = 0.0f;
    fadeDuration_ = std::max(0.0f, fadeSeconds);
    fadeStartedInStep_ = stepping_;
    notePictureChange();
    if (fadeDuration_ <= 0.0f) {
        finishTransition();
        return;
    }
    eventDispatcher().setEnabled(false);
}

float Director::fadeDarkness() const {
    if (!transitioning() || fadeDuration_ <= 0.0f) return 0.0f;
    const float half = fadeDuration_ / 2.0f;
    const float darkness = fadeElapsed_ < half ? fadeElapsed_ / half : 1.0f - (fadeElapsed_ - half) / half;
    return std::clamp(darkness, 0.0f, 1.0f);
}

bool Director::showingOutgoing() const {
    return outgoing_ != nullptr && fadeDuration_ > 0.0f && fadeElapsed_ < fadeDuration_ / 2.0f;
}

void Director::step(float dt) {
    if (paused_) return;
    enterBusy();
    stepping_ = true;
    actions_.step(dt);
    advanceTransition(dt);
    httpClient().deliverFinished();
    stepping_ = false;
    elapsed_ += dt;
    ++frames_;
    leaveBusy();
}

void Director::advance(float seconds) {
    const long frames = std::lround(static_cast<double>(seconds) * 60.0);
    for (long i = 0; i < frames; ++i) step(1.0f / 60.0f);
}

void Director::advanceTransition(float dt) {
    if (!transitioning()) return;
    // A fade begun by a call-back of this very frame starts counting in the next one.
    if (fadeStartedInStep_) {
        fadeStartedInStep_ = false;
        return;
    }
    fadeElapsed_ += dt;
    notePictureChange();
    if (fadeElapsed_ + kTimeSlack >= fadeDuration_) finishTransition();
}

void Director::finishTransition() {
    std::unique_ptr<Node> old = std::move(outgoing_);
    fadeDuration_ = 0.0f;
    fadeElapsed_ = 0.0f;
    fadeStartedInStep_ = false;
    notePictureChange();
    discard(std::move(old));
    if (runtimeStarted()) eventDispatcher().setEnabled(true);
}

void Director::discard(std::unique_ptr<Node> node) {
    if (!node) return;
    if (busy()) {
        // Nothing of a dropped scene may step or hear events before it is freed.
        detail::retireSubtree(*node);
        bury(std::move(node));
    }
    // Otherwise `node` is freed right here.
}

void Director::leaveBusy() {
    if (busyDepth_ > 0) --busyDepth_;
    if (busyDepth_ == 0) freeBuried();
}

void Director::bury(std::unique_ptr<Node> node) {
    if (node) buried_.push_back(std::move(node));
}

void Director::freeBuried() {
    // Freeing a node may bury more (a destructor that removes something); loop until calm.
    while (!buried_.empty()) {
        std::vector<std::unique_ptr<Node>> batch = std::move(buried_);
        buried_.clear();
        batch.clear();
    }
}

void Director::releaseScenes() {
    std::unique_ptr<Node> outgoing = std::move(outgoing_);
    std::unique_ptr<Node> running = std::move(running_);
    fadeDuration_ = 0.0f;
    fadeElapsed_ = 0.0f;
    outgoing.reset();
    running.reset();
    freeBuried();
    actions_.clear();
}

}  // namespace engine
