/*
 * Turns the first failed save into a log line and a message box, guarded by one flag.
 */
#include "state/SaveFailureNotice.h"

#include "engine/engine.h"
#include "state/SingleTon.h"

namespace {
bool told = false;
constexpr const char* kMessageTitle = "Quarvo";
}  // namespace

void tellSaveFailure(const std::string& reason) {
    if (told) return;
    // Set before the box opens, so a save failing meanwhile opens no second one.
    told = true;
    engine::log(kGameLogTag, "settings not saved: %s", reason.c_str());
    engine::systemUi().showMessageBox(kMessageTitle, "Your best score could not be saved on this device: " + reason);
}

void connectSaveFailureNotice() { engine::Preferences::setSaveFailedHook(tellSaveFailure); }

void resetSaveFailureNotice() { told = false; }
