#include "game/QuarvoApp.h"

#include "game/DesignSize.h"
#include "game/Scenes.h"
#include "engine/engine.h"
#include "state/SingleTon.h"

QuarvoApp& nativeEntry() {
    engine::log("main", "native entry: creating the application");
    static QuarvoApp app;
    return app;
}

bool QuarvoApp::onLaunch() {
    auto& director = engine::director();
    director.setShowStats(false);
    director.setFrameInterval(1.0f / 60.0f);
    director.setDesignResolution(kDesignSize);

    SingleTon::getInstance()->BaseData();

    director.runWithScene(createTitleScene());
    return true;
}

void QuarvoApp::onEnterBackground() { engine::director().pause(); }

void QuarvoApp::onEnterForeground() { engine::director().resume(); }
