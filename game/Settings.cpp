/*
 * Holds one settings object, which callers can change through the reference.
 */
#include "game/Settings.h"

GameSettings& gameSettings() {
    static GameSettings settings{
        "http://127.0.0.1:8088",
        "https://play.google.com/store/apps/developer?id=Quarvo+Games",
    };
    return settings;
}
