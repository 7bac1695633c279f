// The desktop frame loop: input, a fixed-step clock, drawing, present. It ends when the
// window is closed or the director is told to end.
#pragma once

#include <functional>
#include <memory>

#include "platform/DesktopWindow.h"

namespace platform {

struct AppHooks {
    std::function<void()> enterBackground;  // focus lost or minimised
    std::function<void()> enterForeground;  // focus back or restored
};

// Runs until the app ends. The engine runtime must be started and the first scene set.
void runDesktopLoop(DesktopWindow& window, const AppHooks& hooks);

// The same loop one pass at a time, for a host that owns the frame timing (a browser
// calls it from its animation frames). The hooks must outlive it.
class LoopPasses {
public:
    LoopPasses(DesktopWindow& window, const AppHooks& hooks);
    ~LoopPasses();
    // Input, the clock, one picture. False once the window closed or the game ended.
    bool pass();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
