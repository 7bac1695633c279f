/*
 * Brings the engine runtime up, launches the app on it and takes both down again, in an order that
 * allows repeated starts.
 */
#include "headless/Session.h"

#include "board/AdmobWrapper.h"
#include "engine/engine.h"
#include "game/QuarvoApp.h"
#include "platform/DesktopJavaBridge.h"
#include "state/SingleTon.h"

namespace headless {

void Session::start(const SessionOptions& options) {
    stop();
    engine::RuntimeConfig config;
    config.resourceDir = options.resourceDir;
    config.preferencesFile = options.preferencesFile;
    config.randomSeed = options.seed;
    config.screen = options.screen;
    engine::startRuntime(std::move(config));
    // Registered before the launch, so calls into Java made while launching already find their
    // receiver.
    if (options.desktopJava) platform::registerDesktopJavaReceivers(engine::javaBridge(), kActivityClassPath);
    nativeEntry().onLaunch();
}

// Each call uses a new runner, so real-time pacing starts afresh.
bool Session::settle(float limitSeconds) { return ScriptRunner().settle(limitSeconds); }

void Session::stop() {
    if (engine::runtimeStarted()) engine::stopRuntime();
    SingleTon::discard();
}

}  // namespace headless
