// The saved settings of a web page live in the browser's storage (IndexedDB). The page
// (web/storage.js) mounts that storage at kWebDataFolder and reads it back before the
// game starts; after every save of the preference file one IndexedDB transaction reads
// the stored copy, has the preference store merge this game's changes over it (another
// tab may have saved since) and writes the result, so two tabs never lower the best
// score or drop a name. A copy the browser refuses or never settles is told to the
// player once, through the preference store's save-failed hook.
#pragma once

namespace platform {

inline constexpr const char* kWebDataFolder = "/quarvo";
inline constexpr const char* kWebPreferencesFile = "/quarvo/preferences.json";

// Hooks the preference store to the browser's storage and logs a problem the page met
// while reading it back (private mode, no storage): the game then goes on with settings
// that last for this visit only, and the first save tells the player so.
void connectWebStorage();

}  // namespace platform
