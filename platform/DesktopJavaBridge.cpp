/*
 * Answers a Java static method with a C++ lambda that captures nothing, so the receiver depends on
 * no local variable.
 */
#include "platform/DesktopJavaBridge.h"

#include "engine/log.h"

namespace platform {

void registerDesktopJavaReceivers(engine::JavaBridge& bridge, const std::string& activityClassPath) {
    bridge.registerStaticMethod(activityClassPath, kInterstitialMethod, kInterstitialSignature, [] {
        engine::log("platform", "interstitial requested (no advertisement on a desktop)");
    });
}

}  // namespace platform
