// The headless mode: the same game with no window and no sound device, the recording
// backends and a simulated clock, driven by a script (or left running for 10 s).
#pragma once

#include <iosfwd>
#include <string>

#include "app/LaunchOptions.h"

namespace headless {

// Exit codes of a headless run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadScript = 2;
inline constexpr int kExitBadPreferences = 2;

// How long a run without a script lasts, in simulated seconds, unless the app ends first.
inline constexpr float kUnscriptedSeconds = 10.0f;

// A save file the game may use: a regular file, a symbolic link to one, or no file yet.
// Anything else (a device, a FIFO, a folder, a socket) is refused with a message and is
// left exactly as it is.
bool preferencesFileUsable(const std::string& file, std::ostream& err);

// Runs the game headless. Errors go to `err`, with the script line they concern.
int runHeadless(const app::LaunchOptions& options, std::ostream& err);

// Starts the engine and the game as the headless mode does (the recording backends,
// the desktop Java receiver, the launch). Stopped with stopHeadlessGame().
void startHeadlessGame(const app::LaunchOptions& options);
void stopHeadlessGame();

}  // namespace headless
