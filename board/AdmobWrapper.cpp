// The interstitial request: one static call into the app's Java activity.
#include "board/AdmobWrapper.h"

#include "engine/java_bridge.h"
#include "engine/runtime.h"

AdmobWrapper* AdmobWrapper::getInstance() {
    // No data: a process-lifetime object is all it needs.
    static AdmobWrapper instance;
    return &instance;
}

void AdmobWrapper::showInterstitial() {
    auto& bridge = engine::javaBridge();
    engine::JavaMethod method;
    if (bridge.findStaticMethod(kActivityClassPath, "showInterstitial", "()V", method)) bridge.callStaticVoid(method);
}
