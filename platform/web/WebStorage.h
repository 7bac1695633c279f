// The saved settings of a web page live in the browser's storage (IndexedDB). The page
// mounts that storage at kWebDataFolder and reads it back before the game starts; after
// every save of the preference file the folder is copied back in one transaction, so a
// reload during a save finds the old settings or the new ones, never a mix.
#pragma once

namespace platform {

inline constexpr const char* kWebDataFolder = "/quarvo";
inline constexpr const char* kWebPreferencesFile = "/quarvo/preferences.json";

// Hooks the preference store to the browser's storage and logs a problem the page met
// while reading it back (private mode, no storage): the game then goes on with settings
// that last for this visit only.
void connectWebStorage();

}  // namespace platform
