// WebSystemUi: the message box and the new tab of a browser page.
#pragma once

#include <string>

#include "engine/system_ui.h"

namespace platform {

class WebSystemUi : public engine::SystemUi {
public:
    // The browser's own modal box.
    void showMessageBox(const std::string& title, const std::string& message) override;
    // Web addresses open in a new tab; anything else is logged and left alone.
    void openUrl(const std::string& url) override;
};

}  // namespace platform
