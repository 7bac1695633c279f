// The desktop frame loop: input, a fixed-step clock, drawing, present. It ends when the
// window is closed or the director is told to end.
#pragma once

#include <functional>

#include "platform/DesktopWindow.h"

namespace platform {

struct AppHooks {
    std::function<void()> enterBackground;  // focus lost or minimised
    std::function<void()> enterForeground;  // focus back or restored
};

// Runs until the app ends. The engine runtime must be started and the first scene set.
void runDesktopLoop(DesktopWindow& window, const AppHooks& hooks);

}  // namespace platform
