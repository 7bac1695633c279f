// InputRouter: turns SDL's finger, mouse, key and text events into the engine's
// touches, keys and typed text. Fingers get their own touch ids; the left mouse button
// is touch 0 while no finger is down. Positions arrive in window coordinates and leave
// in design units. Keys are heard on release, by the key's meaning in the keyboard's
// layout (U is U on any layout); Escape and the Android back key are the back key.
#pragma once

#include <map>
#include <set>

#include <SDL.h>

#include "engine/events.h"
#include "engine/geometry.h"

namespace platform {

// The shapes needed to map a window position into the design area.
struct WindowGeometry {
    engine::Size window;    // window coordinates (points)
    engine::Size drawable;  // pixels
    engine::Size design;    // the visible design area
};

class InputRouter {
public:
    // Delivers one SDL event to the dispatcher if it is input the game takes.
    void handle(const SDL_Event& event, const WindowGeometry& geometry, engine::EventDispatcher& events);
    // Cancels every touch still down (the window lost focus mid-gesture).
    void cancelAll(engine::EventDispatcher& events);

    bool anyTouchDown() const { return mouseDown_ || !fingers_.empty(); }

private:
    void handleFinger(const SDL_TouchFingerEvent& finger, Uint32 type, const WindowGeometry& geometry,
                      engine::EventDispatcher& events);
    void handleMouseButton(const SDL_MouseButtonEvent& button, const WindowGeometry& geometry,
                           engine::EventDispatcher& events);
    void handleMouseMotion(const SDL_MouseMotionEvent& motion, const WindowGeometry& geometry,
                           engine::EventDispatcher& events);
    int freeTouchId() const;

    static constexpr int kMouseTouchId = 0;

    std::map<SDL_FingerID, int> fingers_;       // SDL finger -> engine touch id
    std::map<int, engine::Point> lastPosition_;  // engine touch id -> last design point
    bool mouseDown_ = false;
};

// Escape on a keyboard and the back key of an Android device both mean "back".
bool isBackKey(SDL_Scancode scancode);
// The engine's key for an SDL key; Other for keys the game has no use for.
engine::KeyCode engineKeyOf(const SDL_Keysym& key);

}  // namespace platform
