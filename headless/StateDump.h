// The headless dump: everything a script run can check, as one JSON document.
//
//   scene         {"name": "title" | "game" | "ranking", "transitioning": bool}
//   shared        every SingleTon field
//   layer         the running layer's numbers, flags, points, colours, texts and arrays
//   nodes         the running scene's tree, each node tagged with the layer field naming it
//   prefs         the preference file's keys and values
//   log, audio, http, java, urls, messageBoxes   what the recording backends hold
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace headless {

nlohmann::json dumpState();

// Writes the dump to `file`; false when the file cannot be written.
bool writeStateDump(const std::string& file);

// The sections one at a time (exposed for tests).
nlohmann::json dumpShared();
nlohmann::json dumpPrefs();
nlohmann::json dumpRecordings();

}  // namespace headless
