/*
 * Tells the game when the browser page is hidden or shown. The page's listeners call the exported
 * quarvo_page_hidden, which passes the news to the handler stored by listenToPage.
 */
#include "platform/web/WebPageEvents.h"

#include <emscripten/emscripten.h>

#include <utility>

namespace {

std::function<void(bool)> hiddenHandler;

// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, installPageListeners, (), {
    var hidden = false;
    var tell = function (nowHidden) {
        // Leaving a page can fire both visibilitychange and pagehide; only a real change goes on
        // to the game.
        if (nowHidden === hidden) return;
        hidden = nowHidden;
        Module._quarvo_page_hidden(hidden ? 1 : 0);
    };
    document.addEventListener("visibilitychange", function () { tell(document.visibilityState === "hidden"); });
    window.addEventListener("pagehide", function () { tell(true); });
    window.addEventListener("pageshow", function () { tell(document.visibilityState === "hidden"); });
    if (document.visibilityState === "hidden") tell(true);
});
// clang-format on

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void quarvo_page_hidden(int hidden) {
    if (hiddenHandler) hiddenHandler(hidden != 0);
}

namespace platform {

void listenToPage(std::function<void(bool hidden)> onHidden) {
    bool first = !hiddenHandler;
    // Stored before the listeners are installed, because a page that is already hidden calls the
    // handler during installation.
    hiddenHandler = std::move(onHidden);
    if (first) installPageListeners();
}

}  // namespace platform
