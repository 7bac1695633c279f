/*
 * Sets up the director and the shared state at launch, shows the title, and afterwards pauses or
 * resumes the director as the app leaves or returns; nativeEntry hands out the one QuarvoApp.
 */
#include "game/QuarvoApp.h"

#include "game/DesignSize.h"
#include "game/GameTickets.h"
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

    SingleTon* shared = SingleTon::getInstance();
    shared->BaseData();
    // The first game's ticket is asked for now, while the player is still on the title.
    shared->ticketsWanted = true;
    // Returns without asking unless ticketsWanted is already true, hence the order.
    tickets::askForNextTicket();

    director.runWithScene(createTitleScene());
    return true;
}

void QuarvoApp::onEnterBackground() { engine::director().pause(); }

void QuarvoApp::onEnterForeground() { engine::director().resume(); }
