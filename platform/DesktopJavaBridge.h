// The Java side of a desktop: there is no activity to show an interstitial, so the
// method the game looks up is answered by a receiver that writes one log line.
#pragma once

#include <string>

#include "engine/java_bridge.h"

namespace platform {

inline constexpr const char* kInterstitialMethod = "showInterstitial";
inline constexpr const char* kInterstitialSignature = "()V";

// Registers the interstitial receiver on the activity class `activityClassPath`.
void registerDesktopJavaReceivers(engine::JavaBridge& bridge, const std::string& activityClassPath);

}  // namespace platform
