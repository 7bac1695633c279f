/*
 * Turns SDL finger, left mouse button and key events into the engine's touch, key and text calls,
 * with positions converted from window to design coordinates. A finger keeps one small id in
 * fingers_ from down to up, while the mouse uses kMouseTouchId as long as mouseDown_ is set.
 * lastPosition_ holds an entry for each touch that is down, which serves both to find a free id
 * and to cancel touches where they last were. This state is updated before the dispatcher is
 * called, so a handler already sees the touch as begun or gone.
 */
#include "platform/InputRouter.h"

#include "platform/ViewFit.h"

namespace platform {

namespace {
engine::Point toDesign(float windowX, float windowY, const WindowGeometry& geometry) {
    return windowToDesign({windowX, windowY}, geometry.window, geometry.drawable, geometry.design);
}
}  // namespace

bool isBackKey(SDL_Scancode scancode) { return scancode == SDL_SCANCODE_ESCAPE || scancode == SDL_SCANCODE_AC_BACK; }

// Back is matched by scancode and goes first, so it does not depend on the keyboard layout. The
// other keys go by keycode, which follows the layout.
engine::KeyCode engineKeyOf(const SDL_Keysym& key) {
    if (isBackKey(key.scancode)) return engine::KeyCode::Back;
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return engine::KeyCode::Return;
        case SDLK_BACKSPACE: return engine::KeyCode::Backspace;
        case SDLK_SPACE: return engine::KeyCode::Space;
        default: break;
    }
    // SDL's keycodes for digits and lower-case letters are their ASCII values, and Shift does not
    // change them, so the cast gives the character.
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return engine::keyForCharacter(static_cast<char>(key.sym));
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return engine::keyForCharacter(static_cast<char>(key.sym));
    // The keypad's digits are the same numbers.
    if (key.sym >= SDLK_KP_1 && key.sym <= SDLK_KP_9)
        return engine::keyForCharacter(static_cast<char>('1' + (key.sym - SDLK_KP_1)));
    // SDL numbers the keypad 1 to 9 and then 0, so zero falls outside the range above, where
    // SDLK_KP_7 gives '1' + 6 = '7'.
    if (key.sym == SDLK_KP_0) return engine::KeyCode::Digit0;
    return engine::KeyCode::Other;
}

void InputRouter::handle(const SDL_Event& event, const WindowGeometry& geometry, engine::EventDispatcher& events) {
    switch (event.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(event.tfinger, event.type, geometry, events);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handleMouseButton(event.button, geometry, events);
            break;
        case SDL_MOUSEMOTION:
            handleMouseMotion(event.motion, geometry, events);
            break;
        // Keys are reported on release only: a held key repeats its down event but not its up, so
        // one press counts once.
        case SDL_KEYUP:
            events.keyReleased(engineKeyOf(event.key.keysym));
            break;
        case SDL_TEXTINPUT:
            events.textEntered(event.text.text);
            break;
        default:
            break;
    }
}

// Gives the lowest id not in use: with 0 and 1 down and 0 lifted, the next finger gets 0 again.
// The loop ends because only finitely many touches are down.
int InputRouter::freeTouchId() const {
    for (int id = 0;; ++id) {
        bool taken = (mouseDown_ && id == kMouseTouchId) || lastPosition_.count(id) > 0;
        if (!taken) return id;
    }
}

void InputRouter::handleFinger(const SDL_TouchFingerEvent& finger, Uint32 type, const WindowGeometry& geometry,
                               engine::EventDispatcher& events) {
    // Finger positions are fractions of the window.
    engine::Point at = toDesign(finger.x * geometry.window.width, finger.y * geometry.window.height, geometry);
    auto known = fingers_.find(finger.fingerId);
    if (type == SDL_FINGERDOWN) {
        if (known != fingers_.end()) return;  // a repeated down for a finger already down
        int id = freeTouchId();
        fingers_[finger.fingerId] = id;
        lastPosition_[id] = at;
        events.touchBegan(id, at);
        return;
    }
    if (known == fingers_.end()) return;  // a finger that went down before we listened
    // Copied out because erasing the entry below invalidates the iterator.
    int id = known->second;
    lastPosition_[id] = at;
    if (type == SDL_FINGERMOTION) {
        events.touchMoved(id, at);
        return;
    }
    fingers_.erase(known);
    lastPosition_.erase(id);
    events.touchEnded(id, at);
}

void InputRouter::handleMouseButton(const SDL_MouseButtonEvent& button, const WindowGeometry& geometry,
                                    engine::EventDispatcher& events) {
    // Mouse events that SDL makes up from fingers are already delivered as fingers.
    if (button.which == SDL_TOUCH_MOUSEID || button.button != SDL_BUTTON_LEFT) return;
    engine::Point at = toDesign(static_cast<float>(button.x), static_cast<float>(button.y), geometry);
    if (button.type == SDL_MOUSEBUTTONDOWN) {
        // A finger may hold the number kMouseTouchId while the mouse is up, so a press is refused
        // as long as any finger is down; otherwise two touches could share an id.
        if (mouseDown_ || !fingers_.empty()) return;
        mouseDown_ = true;
        lastPosition_[kMouseTouchId] = at;
        events.touchBegan(kMouseTouchId, at);
        return;
    }
    // The release of a press that was refused or already cancelled ends nothing.
    if (!mouseDown_) return;
    mouseDown_ = false;
    lastPosition_.erase(kMouseTouchId);
    events.touchEnded(kMouseTouchId, at);
}

void InputRouter::handleMouseMotion(const SDL_MouseMotionEvent& motion, const WindowGeometry& geometry,
                                    engine::EventDispatcher& events) {
    // Without a held button the mouse only hovers, which has no counterpart in touches.
    if (motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    engine::Point at = toDesign(static_cast<float>(motion.x), static_cast<float>(motion.y), geometry);
    lastPosition_[kMouseTouchId] = at;
    events.touchMoved(kMouseTouchId, at);
}

void InputRouter::cancelAll(engine::EventDispatcher& events) {
    // The loop runs over a copy, with the members already emptied, so a handler that changes the
    // router's touches cannot disturb it. Later moves and ups of the cancelled fingers find no
    // entry and are ignored.
    auto down = lastPosition_;
    fingers_.clear();
    lastPosition_.clear();
    mouseDown_ = false;
    for (const auto& [id, at] : down) events.touchCancelled(id, at);
}

}  // namespace platform
