/*
 * Plays each script command by handing an event to the engine's dispatcher, advancing the
 * simulated clock or writing a file. Input commands take no time of their own: the runner moves
 * the clock only in stepFrame(), which wait() and settle() call in a loop. A script therefore
 * needs a wait or settle after input before the game's next step can act on it. The pacing state
 * and the drawing frame are kept between commands.
 */
#include "headless/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/engine.h"
#include "headless/StateDump.h"

namespace headless {

ScriptRunner::ScriptRunner() = default;
ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::run(const std::vector<ScriptCommand>& commands, ScriptError& err) {
    for (const ScriptCommand& command : commands)
        if (!runOne(command, err)) return false;
    return true;
}

bool ScriptRunner::runOne(const ScriptCommand& command, ScriptError& err) {
    engine::EventDispatcher& events = engine::eventDispatcher();
    switch (command.kind) {
        case CommandKind::Down:
            events.touchBegan(command.touchId, {command.x, command.y});
            break;
        case CommandKind::Move:
            events.touchMoved(command.touchId, {command.x, command.y});
            break;
        case CommandKind::Up:
            events.touchEnded(command.touchId, {command.x, command.y});
            break;
        case CommandKind::Cancel:
            events.touchCancelled(command.touchId, {command.x, command.y});
            break;
        case CommandKind::Tap:
            // Both halves go out with no frame between them, under touch id 0, the same id a
            // scripted Down or Move may use.
            events.touchBegan(0, {command.x, command.y});
            events.touchEnded(0, {command.x, command.y});
            break;
        case CommandKind::Key:
            events.keyReleased(command.key);
            break;
        case CommandKind::Text:
            events.textEntered(command.text);
            break;
        case CommandKind::Wait:
            wait(command.seconds);
            break;
        case CommandKind::Settle:
            // Running out of time here is only logged; the script goes on with its next command.
            if (!settle()) engine::log("headless", "line %d: still busy after %.0f s", command.line, kSettleLimitSeconds);
            break;
        case CommandKind::Dump:
            if (!writeStateDump(command.file)) {
                err = {command.line, "cannot write the dump file '" + command.file + "'"};
                return false;
            }
            break;
        case CommandKind::Shot:
            if (!shot(command.file)) {
                err = {command.line, "cannot write the screenshot '" + command.file + "'"};
                return false;
            }
            break;
    }
    return true;
}

void ScriptRunner::wait(float seconds) {
    // Rounded to the nearest frame: 0.5 s gives 30 steps, 0.005 s gives none.
    long frames = std::lround(static_cast<double>(seconds) / kFrameSeconds);
    for (long i = 0; i < frames && !engine::director().ended(); ++i) stepFrame();
}

bool ScriptRunner::quiet() const {
    engine::Director& director = engine::director();
    return director.actions().finiteCount() == 0 && !director.transitioning() && engine::httpClient().pending() == 0;
}

bool ScriptRunner::settle(float limitSeconds) {
    long limit = std::lround(static_cast<double>(limitSeconds) / kFrameSeconds);
    for (long i = 0; i < limit; ++i) {
        // Checked before stepping, so a game already at rest advances by no frame. An ended game
        // counts as settled.
        if (quiet() || engine::director().ended()) return true;
        stepFrame();
    }
    // The last step may have finished the work, and the loop has not looked since.
    return quiet();
}

namespace {
// Sleeps until `due`, moving the requests on as the network brings their bytes, so a
// reply is ready for the next step as it would be in the game's window.
void waitOnTheNetworkUntil(std::chrono::steady_clock::time_point due) {
    using Clock = std::chrono::steady_clock;
    engine::HttpClient& http = engine::httpClient();
    for (Clock::time_point now = Clock::now(); now < due && http.transferring(); now = Clock::now()) {
        // The cast drops fractions: with 0.4 ms left it gives 0, which is raised to 1 here.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
        http.moveTransfersOn(static_cast<int>(std::max<long long>(1, left)));
    }
    // Once no transfer is left, the rest of the frame is slept away; a time already past returns
    // at once.
    std::this_thread::sleep_until(due);
}
}  // namespace

void ScriptRunner::stepFrame() {
    using Clock = std::chrono::steady_clock;
    if (engine::httpClient().pending() > 0) {
        // A request is out: one simulated frame takes at least one real frame.
        Clock::time_point now = Clock::now();
        // Starts afresh from now for the first held frame or when over 100 ms behind. A smaller
        // delay is caught up: 40 ms late, the next due time is already past and the frame runs
        // without waiting.
        if (!holdingToRealTime_ || realFrameDue_ < now - std::chrono::milliseconds(100)) realFrameDue_ = now;
        holdingToRealTime_ = true;
        realFrameDue_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(kFrameSeconds));
        waitOnTheNetworkUntil(realFrameDue_);
    } else {
        holdingToRealTime_ = false;
    }
    // Stepping after the wait lets this frame take a reply that arrived during it.
    engine::director().step(kFrameSeconds);
}

bool ScriptRunner::shot(const std::string& file) {
    engine::Size screen = engine::director().screenSize();
    int width = static_cast<int>(std::lround(screen.width));
    int height = static_cast<int>(std::lround(screen.height));
    // The frame is reused from shot to shot and made again only when the rounded screen size
    // changes.
    if (!frame_ || frame_->width() != width || frame_->height() != height)
        frame_ = std::make_unique<platform::SoftwareFrame>(width, height);
    if (!frame_->ok()) return false;
    frame_->drawDirector(engine::director());
    return frame_->savePng(file);
}

}  // namespace headless
