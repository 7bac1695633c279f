// AdmobWrapper: the bridge that asks the app's Java activity to show an interstitial.
// One instance for the whole process, made on first use.
#pragma once

// The app's Java activity, a setting of the Android build.
inline constexpr const char* kActivityClassPath = "org/quarvo/game/QuarvoActivity";

class AdmobWrapper {
public:
    static AdmobWrapper* getInstance();
    // Calls the activity's static "showInterstitial" "()V"; does nothing when it is missing.
    void showInterstitial();

private:
    AdmobWrapper() = default;
};
