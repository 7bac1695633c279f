// The SingleTon fields, by their names in the code.
#include "headless/StateDump.h"

#include "headless/LayerFields.h"
#include "state/SingleTon.h"

namespace headless {

// Each key matches the field it is read from, and the three arrays are built on their own before
// being moved in.
nlohmann::json dumpShared() {
    const SingleTon* shared = SingleTon::getInstance();
    nlohmann::json out = nlohmann::json::object();
    // With no instance the result is still an object, just an empty one, so a reader never meets
    // null here.
    if (!shared) return out;
    out["effectsMuted"] = shared->effectsMuted;
    out["musicMuted"] = shared->musicMuted;
    out["musicVolume"] = shared->musicVolume;
    out["musicVolume2"] = shared->musicVolume2;
    out["bestScore"] = shared->bestScore;
    out["titleButtonCount"] = shared->titleButtonCount;
    out["admobCount"] = shared->admobCount;
    out["adsDue"] = shared->adsDue;
    nlohmann::json palette = nlohmann::json::array();
    for (const engine::Color& c : shared->palette) palette.push_back(colorJson(c));
    out["palette"] = std::move(palette);
    nlohmann::json files = nlohmann::json::array();
    // A null pointer becomes JSON null instead of being skipped, so entry i stays effectFile[i].
    // The test must come first, because a JSON string cannot be built from a null char pointer.
    for (const char* file : shared->effectFile) files.push_back(file ? nlohmann::json(file) : nlohmann::json(nullptr));
    out["effectFile"] = std::move(files);
    nlohmann::json gains = nlohmann::json::array();
    for (float gain : shared->effectGain) gains.push_back(gain);
    out["effectGain"] = std::move(gains);
    out["myName"] = shared->myName;
    out["myNameRegistered"] = shared->myNameRegistered;
    out["gameSpeed"] = shared->gameSpeed;
    out["bgmNumber"] = shared->bgmNumber;
    return out;
}

}  // namespace headless
