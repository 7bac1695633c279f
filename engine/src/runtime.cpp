// The services of one run. Order matters on the way down: the director (and with it
// every scene and node) goes first, while the dispatcher and HTTP client that nodes
// unregister from still exist.
#include "engine/runtime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/log.h"
#include "engine/recorded_backends.h"

namespace engine {
namespace detail {
void clearImageCache();  // bitmap.cpp
}

namespace {
// Owns every service of one thread's run. The two raw recording pointers own nothing: they point
// into `audio` and `systemUi`, and stay null when a real backend runs without a record.
struct Runtime {
    std::string resourceDir;
    std::unique_ptr<EventDispatcher> events;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Audio> audio;
    RecordingAudio* recordingAudio = nullptr;
    std::unique_ptr<SystemUi> systemUi;
    RecordingSystemUi* recordingSystemUi = nullptr;
    std::unique_ptr<JavaBridge> java;
    std::unique_ptr<Random> random;
    std::unique_ptr<Director> director;
};
thread_local std::unique_ptr<Runtime> current;
thread_local std::uint64_t currentId = 0;
// Shared by all threads, unlike the two above, so runs on different threads never get the same id.
std::atomic<std::uint64_t> lastId{0};

Runtime& get() {
    if (!current) {
        std::fprintf(stderr, "engine: the runtime is used before startRuntime()\n");
        std::abort();
    }
    return *current;
}
}  // namespace

void startRuntime(RuntimeConfig config) {
    // Starting again on the same thread ends the old run first, so its scenes go while their own
    // services still exist.
    if (current) stopRuntime();
    auto rt = std::make_unique<Runtime>();
    rt->resourceDir = config.resourceDir;
    rt->events = std::make_unique<EventDispatcher>();
    rt->http = std::make_unique<HttpClient>();
    // In-memory wins even when a file is named; the default file is used only when neither is set.
    std::string file = config.preferencesInMemory      ? std::string()
                       : config.preferencesFile.empty() ? Preferences::defaultFile()
                                                        : config.preferencesFile;
    // A given backend is wrapped with a record or used as it is; with none given, the recorder
    // itself is the backend.
    if (config.audio && config.recordRealBackends) {
        auto recorded = std::make_unique<RecordedAudio>(std::move(config.audio));
        // Taken before ownership moves to `audio`; moving the unique_ptr leaves the object where
        // it is, so the pointer stays valid.
        rt->recordingAudio = &recorded->record();
        rt->audio = std::move(recorded);
    } else if (config.audio) {
        rt->audio = std::move(config.audio);
    } else {
        auto rec = std::make_unique<RecordingAudio>();
        rt->recordingAudio = rec.get();
        rt->audio = std::move(rec);
    }
    if (config.systemUi && config.recordRealBackends) {
        auto recorded = std::make_unique<RecordedSystemUi>(std::move(config.systemUi));
        rt->recordingSystemUi = &recorded->record();
        rt->systemUi = std::move(recorded);
    } else if (config.systemUi) {
        rt->systemUi = std::move(config.systemUi);
    } else {
        auto rec = std::make_unique<RecordingSystemUi>();
        rt->recordingSystemUi = rec.get();
        rt->systemUi = std::move(rec);
    }
    rt->java = std::make_unique<JavaBridge>();
    rt->random = std::make_unique<Random>(config.randomSeed);
    current = std::move(rt);
    // Counting starts at 1, which leaves 0 free to mean "no runtime".
    currentId = ++lastId;
    // The store may log while loading, so it is opened once the runtime exists.
    current->prefs = std::make_unique<Preferences>(file);
    current->director = std::make_unique<Director>();
    current->director->setScreenSize(config.screen);
}

void stopRuntime() {
    if (!current) return;
    // Nodes unregister from the director, dispatcher and HTTP client as they go, so
    // the scenes are freed while all of those still exist.
    current->director->releaseScenes();
    // reset() empties the pointer before it destroys the object, so director() is unusable from
    // here on; scenes that still need it had to go in the step above.
    current->director.reset();
    current->http.reset();
    current->events.reset();
    detail::clearImageCache();
    // Last, because get() aborts once `current` is empty; until here, code run by the teardown can
    // still look up what remains.
    current.reset();
}

bool runtimeStarted() { return current != nullptr; }
// `currentId` keeps its old value after a stop, hence the test of `current`.
std::uint64_t runtimeId() { return current ? currentId : 0; }

Director& director() { return *get().director; }
EventDispatcher& eventDispatcher() { return *get().events; }
Preferences& preferences() { return *get().prefs; }
Audio& audio() { return *get().audio; }
HttpClient& httpClient() { return *get().http; }
JavaBridge& javaBridge() { return *get().java; }
SystemUi& systemUi() { return *get().systemUi; }
Random& randomSource() { return *get().random; }
const std::string& resourceDir() { return get().resourceDir; }
// With "data" as the directory, "a.png" gives "data/a.png", while "/tmp/a.png" comes back
// unchanged.
std::string resourcePath(const std::string& file) {
    const std::string& dir = get().resourceDir;
    if (dir.empty() || (!file.empty() && file[0] == '/')) return file;
    return dir + "/" + file;
}
// Unlike the accessors above, these two return null without a runtime instead of aborting.
RecordingAudio* recordingAudio() { return current ? current->recordingAudio : nullptr; }
RecordingSystemUi* recordingSystemUi() { return current ? current->recordingSystemUi : nullptr; }

}  // namespace engine
