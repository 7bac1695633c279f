// WebPageEvents: what the page tells the game beyond SDL's own events.
//
// - Hidden means paused: `visibilitychange` and `pagehide`/`pageshow` call `onHidden`
//   at once (a hidden page runs no animation frames, so this cannot wait for the next
//   pass); the sound's audio context is suspended while hidden and resumed when shown.
// - Sound that starts on a phone: the first `touchend`, `click` or `keydown` (the
//   gestures every browser counts as the player's, unlike `touchstart` on some phones)
//   resumes the audio context, from inside that gesture's own handler.
#pragma once

#include <functional>

namespace platform {

// Installs the page's listeners once; `onHidden(true)` when the page is hidden,
// `onHidden(false)` when it is shown again.
void listenToPage(std::function<void(bool hidden)> onHidden);

}  // namespace platform
