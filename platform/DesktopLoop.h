// The desktop frame loop: input, the game's clock, a picture when it changed, then a
// wait. The loop sleeps while the game shows the same picture and nothing runs in it
// (engine/frame_pacer.h): it wakes for input, a window change, the next step of a
// running action, fade or awaited reply, or the network bringing a reply in. Requests
// move on in every pass, also while the game is paused; their replies reach the game
// in its next step. It ends when the window is closed or the director is told to end.
//
// Hidden means paused: a minimised or hidden window (or page) stops the game's clock
// and its sound, and both go on from where they were when it is shown again. A window
// that only lost the focus keeps its sound but stops the game, as before.
#pragma once

#include <functional>
#include <memory>

#include "platform/DesktopWindow.h"

namespace platform {

struct AppHooks {
    std::function<void()> enterBackground;  // focus lost, minimised or hidden
    std::function<void()> enterForeground;  // focus back and shown again
};

// Runs until the app ends. The engine runtime must be started and the first scene set.
void runDesktopLoop(DesktopWindow& window, const AppHooks& hooks);

// The same loop one pass at a time, for a host that owns the frame timing (a browser
// calls it from its animation frames). The hooks must outlive it.
class LoopPasses {
public:
    LoopPasses(DesktopWindow& window, const AppHooks& hooks);
    ~LoopPasses();
    // Input, the clock, a picture if it changed. False once the window closed or the
    // game ended.
    bool pass();
    // True while the game needs the next pass at the frame interval; false while it
    // sleeps until an input or page event.
    bool wantsFrames() const;
    // The page was hidden (true) or shown again (false), told by the page itself.
    void setPageHidden(bool hidden);
    // Pictures drawn and shown so far.
    unsigned long framesDrawn() const;
    // Draws the first picture once, unseen, a piece of at most about `budgetMs` per
    // call, before pass() draws and shows it: a host whose every long moment keeps the
    // player waiting (a page) spreads the first picture's textures and drawing states
    // over several short tasks this way; the last call waits for the GPU to finish it.
    // True once the whole picture has been drawn.
    bool rehearseFirstPicture(double budgetMs);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
