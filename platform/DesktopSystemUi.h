// DesktopSystemUi: the message box and the browser of a desktop, through SDL.
#pragma once

#include <string>

#include "engine/system_ui.h"

struct SDL_Window;

namespace platform {

class DesktopSystemUi : public engine::SystemUi {
public:
    // Message boxes are shown over `window` (may be null).
    explicit DesktopSystemUi(SDL_Window* window = nullptr) : window_(window) {}
    void setWindow(SDL_Window* window) { window_ = window; }

    void showMessageBox(const std::string& title, const std::string& message) override;
    // Opens web addresses only; anything else is logged and left alone.
    void openUrl(const std::string& url) override;

private:
    SDL_Window* window_;
};

}  // namespace platform
