// FramePacer: what a frame loop does in each pass, so that a game that shows the same
// picture costs no work at all.
//
// A pass is: deliver the input that came, `advance` by the real time since the last
// pass, draw when `pictureDue`, then wait. The game needs steps only while time
// matters to it (`awake`: an action runs, a fade runs or an HTTP transfer is under way, and
// the director is not paused); otherwise nothing it shows can change until input, a
// window change or a page event arrives, and the loop may sleep until then. Time spent
// asleep is not the game's time: the first step after a sleep comes one frame interval
// after the wake-up, as if the game had been stopped in between.
//
// The picture is due when something it shows changed since the last drawn frame
// (changes.h), or when the loop says the output itself needs drawing again (a resized
// or uncovered window).
#pragma once

#include <cstdint>

namespace engine {

class FramePacer {
public:
    FramePacer();

    // Hands the director `realSeconds` of time in steps of its frame interval (at most a
    // quarter second per pass, so a stalled window does not make the game jump).
    void advance(double realSeconds);
    // True while the game needs steps at the frame interval.
    bool awake() const;
    // Seconds until the next step is due; negative while the game sleeps.
    double secondsToNextStep() const;
    // The next `advance` starts the game's time afresh (a hidden page shown again).
    void restartClock();

    // True when the screen is out of date.
    bool pictureDue() const;
    // The output needs drawing again although the game did not change.
    void redrawOutput() { outputStale_ = true; }
    // The loop has drawn and shown the current picture.
    void pictureDrawn();
    unsigned long framesDrawn() const { return framesDrawn_; }

private:
    double interval() const;

    double pending_ = 0.0;      // real time not yet stepped
    bool clockRunning_ = false; // the game was awake at the end of the last pass
    std::uint64_t drawnRevision_ = 0;
    bool outputStale_ = true;   // nothing drawn yet
    unsigned long framesDrawn_ = 0;
};

}  // namespace engine
