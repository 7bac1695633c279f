// ScriptRunner: plays script commands against the running game with a simulated clock.
// Frames are 1/60 s. While a request to a server is out, the clock is held back to real
// time, so a reply from a server on this machine arrives within the wait it would take
// in a real game.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "headless/Script.h"
#include "platform/SoftwareFrame.h"

namespace headless {

inline constexpr float kFrameSeconds = 1.0f / 60.0f;
// The longest a settle goes on, in simulated seconds.
inline constexpr float kSettleLimitSeconds = 60.0f;

class ScriptRunner {
public:
    // Works on the engine runtime that is running now.
    ScriptRunner();
    ~ScriptRunner();

    // Runs every command in order; stops at the first one that fails (a file that
    // cannot be written), with its line and what went wrong.
    bool run(const std::vector<ScriptCommand>& commands, ScriptError& err);
    bool runOne(const ScriptCommand& command, ScriptError& err);

    // Advances the clock by `seconds` in whole frames.
    void wait(float seconds);
    // Advances until nothing but endless actions runs, no fade and no request; false
    // when that did not happen within the limit.
    bool settle(float limitSeconds = kSettleLimitSeconds);
    // Draws the current frame and writes it as PNG.
    bool shot(const std::string& file);

private:
    void stepFrame();
    bool quiet() const;

    std::unique_ptr<platform::SoftwareFrame> frame_;
    bool holdingToRealTime_ = false;
    std::chrono::steady_clock::time_point realFrameDue_;
};

}  // namespace headless
