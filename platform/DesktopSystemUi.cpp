#include "platform/DesktopSystemUi.h"

#include <cctype>

#include <SDL.h>

#include "engine/log.h"

namespace platform {

namespace {
bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}
}  // namespace

bool isWebAddress(const std::string& url) {
    std::size_t schemeLength = 0;
    if (startsWithIgnoringCase(url, "https://"))
        schemeLength = 8;
    else if (startsWithIgnoringCase(url, "http://"))
        schemeLength = 7;
    else
        return false;
    if (url.size() <= schemeLength) return false;
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

void DesktopSystemUi::showMessageBox(const std::string& title, const std::string& message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(), window_) != 0)
        engine::log("platform", "message box \"%s\" not shown: %s", title.c_str(), SDL_GetError());
}

void DesktopSystemUi::openUrl(const std::string& url) {
    if (!isWebAddress(url)) {
        engine::log("platform", "not opening \"%s\": only http and https addresses are opened", url.c_str());
        return;
    }
    if (SDL_OpenURL(url.c_str()) != 0) engine::log("platform", "could not open %s: %s", url.c_str(), SDL_GetError());
}

}  // namespace platform
