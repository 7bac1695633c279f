#include "platform/web/WebJavaBridge.h"

#include <emscripten/emscripten.h>

#include "engine/log.h"
#include "platform/DesktopJavaBridge.h"

namespace {

// 1 when the page has the hook (it was called), 0 when it has none. A hook that throws
// is the page's fault; the game goes on.
// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(int, callInterstitialHook, (), {
    if (typeof window.quarvoShowInterstitial !== "function") return 0;
    try {
        window.quarvoShowInterstitial();
    } catch (e) {
        console.error("quarvoShowInterstitial failed:", e);
    }
    return 1;
});
// clang-format on

}  // namespace

namespace platform {

void registerWebJavaReceivers(engine::JavaBridge& bridge, const std::string& activityClassPath) {
    bridge.registerStaticMethod(activityClassPath, kInterstitialMethod, kInterstitialSignature, [] {
        if (callInterstitialHook()) {
            engine::log("platform", "interstitial requested from the page's quarvoShowInterstitial()");
        } else {
            engine::log("platform", "interstitial requested (the page has no quarvoShowInterstitial hook)");
        }
    });
}

}  // namespace platform
