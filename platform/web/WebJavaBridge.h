// The Java side of a web page: the interstitial request goes to a JavaScript hook of the
// page, `window.quarvoShowInterstitial()`, when the page defines one.
#pragma once

#include <string>

#include "engine/java_bridge.h"

namespace platform {

// Registers the interstitial receiver on the activity class `activityClassPath`.
void registerWebJavaReceivers(engine::JavaBridge& bridge, const std::string& activityClassPath);

}  // namespace platform
