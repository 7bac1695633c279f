// Every key the game keeps in the preference store (names are case-sensitive).
#pragma once

namespace pref {
inline constexpr const char* kSound = "Sound";              // bool: effects off
inline constexpr const char* kBgm = "BGM";                  // bool: music off
inline constexpr const char* kBgmNumber = "BGMNumData2";    // int: music track, 0 read as 1
inline constexpr const char* kBestScore = "Data01";         // int: best score
inline constexpr const char* kAdsDue = "Adsbool";           // bool: interstitial due at next game
inline constexpr const char* kAdmobCount = "AdmobNum";      // int: interstitial counter
inline constexpr const char* kMyName = "MyName";            // text: registered player name
inline constexpr const char* kMyNameCheck = "MyNameCheck";  // bool: the name is registered
inline constexpr const char* kMyNameKey = "MyNameKey";      // text: the key that owns the name
inline constexpr const char* kBestProof = "BestProof";      // text: "<best score> <proof field>"
}  // namespace pref
