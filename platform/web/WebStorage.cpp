#include "platform/web/WebStorage.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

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

// JavaScript inside: clang-format would break it.
// clang-format off
EM_JS(void, persistStorage, (), {
    if (Module.quarvoStorage) Module.quarvoStorage.persist();
});
// clang-format on

}  // namespace

// Called by the page when copying into the browser's storage failed (full, or gone in
// private mode); the page reports only the first such failure.
extern "C" EMSCRIPTEN_KEEPALIVE void quarvo_storage_failed(const char* problem) {
    engine::log("platform", "settings could not be kept in the browser's storage (%s); they last for this visit only",
                problem ? problem : "unknown problem");
}

namespace platform {

void connectWebStorage() {
    if (char* problem = takeStorageProblem()) {
        quarvo_storage_failed(problem);
        std::free(problem);
    }
    engine::Preferences::setSavedHook([] { persistStorage(); });
}

}  // namespace platform
