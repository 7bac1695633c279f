#include "platform/web/WebSystemUi.h"

#include <emscripten/emscripten.h>

#include "engine/log.h"

namespace {

// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, showBrowserAlert, (const char* title, const char* message), {
    window.alert(UTF8ToString(title) + "\n\n" + UTF8ToString(message));
});
// clang-format on

// With "noopener" the browser tells us nothing back, not even about a pop-up blocker.
// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, openInNewTab, (const char* url), {
    window.open(UTF8ToString(url), "_blank", "noopener");
});
// clang-format on

}  // namespace

namespace platform {

void WebSystemUi::showMessageBox(const std::string& title, const std::string& message) {
    showBrowserAlert(title.c_str(), message.c_str());
}

void WebSystemUi::openUrl(const std::string& url) {
    if (!engine::isWebAddress(url)) {
        engine::log("platform", "not opening \"%s\": only http and https addresses are opened", url.c_str());
        return;
    }
    engine::log("platform", "opening %s in a new tab", url.c_str());
    openInNewTab(url.c_str());
}

}  // namespace platform
