// Runtime: the engine's services for one run of the app, reachable from anywhere on
// the main thread. `startRuntime` makes them; `stopRuntime` frees the scenes, the
// listeners, the actions and every pending request (tests start a fresh runtime per case).
//
// A runtime belongs to the thread that started it: another thread sees none until it
// starts its own, so several threads can each run a game of their own (the ranking
// server replays uploaded games this way) without sharing a node, a cache or a clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/events.h"
#include "engine/http.h"
#include "engine/java_bridge.h"
#include "engine/preferences.h"
#include "engine/random.h"
#include "engine/system_ui.h"

namespace engine {

struct RuntimeConfig {
    std::string resourceDir = "resources";  // images, fonts, sounds
    std::string preferencesFile;            // empty: Preferences::defaultFile()
    bool preferencesInMemory = false;       // true: a store that reads and saves no file
    std::uint32_t randomSeed = 1;
    Size screen{640.0f, 1136.0f};           // pixels
    std::unique_ptr<Audio> audio;           // null: a RecordingAudio
    std::unique_ptr<SystemUi> systemUi;     // null: a RecordingSystemUi
    // Keep the record of the real audio and system-UI backends too (a page's dump).
    bool recordRealBackends = false;
};

void startRuntime(RuntimeConfig config);
void stopRuntime();
bool runtimeStarted();
// A number that no other runtime of this process has had: tells whether the runtime
// running now is still the one a caller started.
std::uint64_t runtimeId();

Director& director();
EventDispatcher& eventDispatcher();
Preferences& preferences();
Audio& audio();
HttpClient& httpClient();
JavaBridge& javaBridge();
SystemUi& systemUi();
Random& randomSource();

// The full path of a resource file.
std::string resourcePath(const std::string& file);
const std::string& resourceDir();

// The record of the audio and system-UI calls: the recording backends, or the record
// beside the real ones with `recordRealBackends`; null when a real backend is not recorded.
RecordingAudio* recordingAudio();
RecordingSystemUi* recordingSystemUi();

}  // namespace engine
