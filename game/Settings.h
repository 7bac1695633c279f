// Addresses the game talks to. The defaults suit a local ranking server and the store's
// developer page; the desktop build and the headless mode may override them at start.
#pragma once

#include <string>

struct GameSettings {
    std::string rankingBaseUrl;  // ranking server, without a trailing slash
    std::string moreGamesUrl;    // store page opened by the title's More games button
};

// The one settings object of this run, filled with the defaults on first use.
GameSettings& gameSettings();
