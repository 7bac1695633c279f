// Event dispatcher: one-touch-at-a-time touch listeners, key listeners and text
// listeners.
//
// A touch listener's `onBegan` returns whether it claims the touch; only a claimed
// touch sends that listener its moves, end or cancel. With `swallow` set, a claimed
// touch is not offered to listeners after it. Listeners are offered a touch in this
// order: fixed priority below 0 (ascending), scene-graph listeners (front-most node
// first), fixed priority 0 and above (ascending).
//
// A touch that begins with the id of a touch still down cancels that one first: each
// listener that claimed it hears onCancelled before the new begin is offered.
//
// A listener may be removed, or the dispatcher disabled, from inside a call-back.
// A listener registered with an owner node is removed when that node is destroyed,
// so no call-back ever reaches a freed node. Scene-graph listeners hear events only
// while their node is in the running scene and visible.
//
// Keys and text are two streams: a key release names the key (keys.h); text is what a
// physical keyboard typed, as UTF-8, with the keyboard's layout and shift applied. One
// key stroke on a keyboard may send both (the "1" key: key Digit1 and the text "1").
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <string>

#include "engine/geometry.h"
#include "engine/keys.h"

namespace engine {

class Node;

// One finger (or the mouse): an id and a location in design units, origin bottom-left.
struct Touch {
    int id = 0;
    Point location;
};

struct TouchListener {
    std::function<bool(const Touch&)> onBegan;
    std::function<void(const Touch&)> onMoved;
    std::function<void(const Touch&)> onEnded;
    std::function<void(const Touch&)> onCancelled;
    bool swallow = false;
};

struct KeyListener {
    std::function<void(KeyCode)> onReleased;
};

struct TextListener {
    std::function<void(const std::string&)> onTextEntered;
};

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // Fixed priority; removed by removeAll(), or when `owner` (if any) is destroyed.
    void addTouchListener(TouchListener listener, int fixedPriority, Node* owner = nullptr);
    void addKeyListener(KeyListener listener, int fixedPriority, Node* owner = nullptr);
    // Scene-graph priority for `node`; removed when the node is destroyed.
    void addTouchListener(TouchListener listener, Node* node);
    void addKeyListener(KeyListener listener, Node* node);
    void addTextListener(TextListener listener, int fixedPriority, Node* owner = nullptr);
    void addTextListener(TextListener listener, Node* node);

    void removeAll();
    void removeListenersOf(const Node* node);
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    std::size_t listenerCount() const;

    // Input from the platform (or a test). Ignored while disabled.
    void touchBegan(int id, Point location);
    void touchMoved(int id, Point location);
    void touchEnded(int id, Point location);
    void touchCancelled(int id, Point location);
    void keyReleased(KeyCode key);
    void textEntered(const std::string& text);

private:
    struct Entry;
    // Live listeners that may hear the next event, in the order they are offered it.
    static std::vector<Entry*> ordered(const std::vector<std::unique_ptr<Entry>>& all);
    std::vector<Entry*> touchOrder() const;
    void compact();
    using TouchHandler = std::function<void(const Touch&)>;
    // The end or cancel of a touch, to each listener that claimed it.
    void finishTouch(int id, Point location, TouchHandler TouchListener::*handler);

    std::vector<std::unique_ptr<Entry>> touch_;
    std::vector<std::unique_ptr<Entry>> keys_;
    std::vector<std::unique_ptr<Entry>> text_;
    int dispatchDepth_ = 0;
    bool enabled_ = true;
    unsigned long nextOrder_ = 0;
};

}  // namespace engine
