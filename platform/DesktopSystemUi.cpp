/*
 * Shows SDL message boxes and hands web addresses to the system; a failure goes no further than a
 * log line, so callers are not told.
 */
#include "platform/DesktopSystemUi.h"

#include <SDL.h>

#include "engine/log.h"
#include "engine/system_ui.h"

namespace platform {

void DesktopSystemUi::showMessageBox(const std::string& title, const std::string& message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(), window_) != 0)
        engine::log("platform", "message box \"%s\" not shown: %s", title.c_str(), SDL_GetError());
}

void DesktopSystemUi::openUrl(const std::string& url) {
    // SDL_OpenURL hands on other schemes too, such as file:, so this check has to come before it.
    if (!engine::isWebAddress(url)) {
        engine::log("platform", "not opening \"%s\": only http and https addresses are opened", url.c_str());
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) engine::log("platform", "could not open %s: %s", url.c_str(), SDL_GetError());
}

}  // namespace platform
