// The frame loop's choices: steps while the game is awake, a picture when it changed.
#include "engine/frame_pacer.h"

#include <algorithm>

#include "engine/changes.h"
#include "engine/runtime.h"

namespace engine {

namespace {
// Longest real time one pass may hand the game.
constexpr double kMaxCatchUpSeconds = 0.25;
}  // namespace

FramePacer::FramePacer() : drawnRevision_(pictureRevision()) {}

double FramePacer::interval() const {
    float seconds = director().frameInterval();
    return seconds > 0.0f ? seconds : 1.0 / 60.0;
}

bool FramePacer::awake() const {
    const Director& d = director();
    if (d.paused() || d.ended()) return false;
    return d.actions().totalCount() > 0 || d.transitioning() || httpClient().transfersUnderWay() > 0;
}

void FramePacer::advance(double realSeconds) {
    Director& d = director();
    // Asleep (or paused) since the last pass: that time did not pass for the game.
    if (!clockRunning_ || d.paused()) pending_ = 0.0;
    else pending_ = std::min(pending_ + std::max(realSeconds, 0.0), kMaxCatchUpSeconds);
    const double step = interval();
    while (pending_ >= step && !d.ended() && !d.paused()) {
        d.step(static_cast<float>(step));
        pending_ -= step;
    }
    clockRunning_ = awake();
    if (!clockRunning_) pending_ = 0.0;
}

double FramePacer::secondsToNextStep() const {
    if (!awake()) return -1.0;
    // Woken since the last pass: the first step is one interval away.
    if (!clockRunning_) return interval();
    return std::max(0.0, interval() - pending_);
}

void FramePacer::restartClock() {
    clockRunning_ = false;
    pending_ = 0.0;
}

bool FramePacer::pictureDue() const { return outputStale_ || pictureRevision() != drawnRevision_; }

void FramePacer::pictureDrawn() {
    drawnRevision_ = pictureRevision();
    outputStale_ = false;
    ++framesDrawn_;
}

}  // namespace engine
