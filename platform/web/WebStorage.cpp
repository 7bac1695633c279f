#include "platform/web/WebStorage.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/preferences.h"

namespace {

// The problem the page met when it read the storage back, or null (the caller frees it).
// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(char*, takeStorageProblem, (), {
    var problem = Module.quarvoStorage && Module.quarvoStorage.takeProblem();
    return problem ? stringToNewUTF8(problem) : 0;
});
// clang-format on

// Starts the copy of the saved file into the browser's storage; returns why none can be
// made on this page (null when it started; the caller frees it).
// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(char*, persistStorage, (), {
    if (!Module.quarvoStorage) return stringToNewUTF8("the page has no storage");
    var unavailable = Module.quarvoStorage.unavailable();
    if (unavailable) return stringToNewUTF8(unavailable);
    Module.quarvoStorage.persist();
    return 0;
});
// clang-format on

void logStorageProblem(const char* problem) {
    engine::log("platform", "settings could not be kept in the browser's storage (%s); they last for this visit only",
                problem && *problem ? problem : "unknown problem");
}

}  // namespace

// Called by the page inside the transaction of a copy: the copy the browser holds now
// (another tab may have written it since), with this game's changes merged over it.
extern "C" EMSCRIPTEN_KEEPALIVE const char* quarvo_storage_merge(const char* stored, int hadCopy) {
    static std::string merged;
    const std::string copy = stored ? stored : "";
    merged = engine::preferences().mergeIntoCopy(hadCopy ? &copy : nullptr);
    return merged.c_str();
}

// Called by the page when a copy was kept, or not (with why; empty when the page simply
// tries again at once).
extern "C" EMSCRIPTEN_KEEPALIVE void quarvo_storage_copy_done(int kept, const char* problem) {
    engine::preferences().copyDone(kept != 0);
    if (kept || !problem || !*problem) return;
    logStorageProblem(problem);
    engine::Preferences::reportSaveFailed(problem);
}

namespace platform {

void connectWebStorage() {
    if (char* problem = takeStorageProblem()) {
        logStorageProblem(problem);
        std::free(problem);
    }
    engine::Preferences::setSavedHook([] {
        if (char* unavailable = persistStorage()) {
            engine::Preferences::reportSaveFailed(unavailable);
            std::free(unavailable);
        }
    });
}

}  // namespace platform
