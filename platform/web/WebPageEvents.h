// WebPageEvents: what the page tells the game beyond SDL's own events.
//
// Hidden means paused: `visibilitychange` and `pagehide`/`pageshow` call `onHidden` at
// once (a hidden page runs no animation frames, so this cannot wait for the next pass).
// The loop then holds the game's clock and its sound (WebAudio suspends the page's
// audio context, and lets it go on when shown).
#pragma once

#include <functional>

namespace platform {

// Installs the page's listeners once; `onHidden(true)` when the page is hidden,
// `onHidden(false)` when it is shown again.
void listenToPage(std::function<void(bool hidden)> onHidden);

}  // namespace platform
