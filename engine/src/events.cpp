// The event dispatcher: offers touches to listeners in priority order, and key releases
// and typed text to every key and text listener, while keeping listeners and nodes alive across their call-backs.
#include "engine/events.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "director_access.h"
#include "engine/director.h"
#include "engine/layer.h"
#include "engine/node.h"
#include "engine/runtime.h"

namespace engine {

struct EventDispatcher::Entry {
    TouchListener touch;
    KeyListener key;
    TextListener text;
    int priority = 0;
    // Scene-graph listeners follow `owner`'s place on screen instead of a priority.
    bool sceneGraph = false;
    Node* owner = nullptr;
    unsigned long order = 0;
    bool removed = false;
    // The touch ids this listener claimed in onBegan.
    std::set<int> claimed;
};

namespace {
// Drawing order of every visible node of the running scene: a higher rank is in front.
void rankVisible(const Node& node, std::unordered_map<const Node*, int>& rank, int& next) {
    if (!node.visible()) return;
    const std::vector<Node*> children = node.sortedChildren();
    auto split = std::find_if(children.begin(), children.end(), [](const Node* c) { return c->zOrder() >= 0; });
    for (auto it = children.begin(); it != split; ++it) rankVisible(**it, rank, next);
    rank[&node] = next++;
    for (auto it = split; it != children.end(); ++it) rankVisible(**it, rank, next);
}

// Whether the scene draws `node`: it and every node above it visible, up to the scene
// (exactly the nodes rankVisible ranks).
bool drawnIn(const Node* node, const Scene& scene) {
    for (; node; node = node->parent()) {
        if (!node->visible()) return false;
        if (node == &scene) return true;
    }
    return false;
}
}  // namespace

std::vector<EventDispatcher::Entry*> EventDispatcher::ordered(const std::vector<std::unique_ptr<Entry>>& all) {
    const Scene* scene = director().runningScene();
    std::vector<EventDispatcher::Entry*> before, graph, after;
    for (const auto& entry : all) {
        if (entry->removed) continue;
        if (entry->sceneGraph) {
            if (scene && drawnIn(entry->owner, *scene)) graph.push_back(entry.get());
        } else {
            (entry->priority < 0 ? before : after).push_back(entry.get());
        }
    }
    auto byPriority = [](const EventDispatcher::Entry* a, const EventDispatcher::Entry* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
    };
    std::stable_sort(before.begin(), before.end(), byPriority);
    std::stable_sort(after.begin(), after.end(), byPriority);
    // Ranking walks the whole scene: only two or more scene-graph listeners need it (a
    // game scene has one, and every key and tap comes through here).
    if (graph.size() > 1) {
        std::unordered_map<const Node*, int> rank;
        int next = 0;
        rankVisible(*scene, rank, next);
        std::stable_sort(graph.begin(), graph.end(), [&rank](const auto* a, const auto* b) {
            const int ra = rank.at(a->owner), rb = rank.at(b->owner);
            return ra != rb ? ra > rb : a->order < b->order;
        });
    }
    before.insert(before.end(), graph.begin(), graph.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    touch_.clear();
    keys_.clear();
    text_.clear();
}

void EventDispatcher::addTouchListener(TouchListener listener, int fixedPriority, Node* owner) {
    auto entry = std::make_unique<Entry>();
    entry->touch = std::move(listener);
    entry->priority = fixedPriority;
    entry->owner = owner;
    entry->order = ++nextOrder_;
    touch_.push_back(std::move(entry));
}

void EventDispatcher::addKeyListener(KeyListener listener, int fixedPriority, Node* owner) {
    auto entry = std::make_unique<Entry>();
    entry->key = std::move(listener);
    entry->priority = fixedPriority;
    entry->owner = owner;
    entry->order = ++nextOrder_;
    keys_.push_back(std::move(entry));
}

void EventDispatcher::addTextListener(TextListener listener, int fixedPriority, Node* owner) {
    auto entry = std::make_unique<Entry>();
    entry->text = std::move(listener);
    entry->priority = fixedPriority;
    entry->owner = owner;
    entry->order = ++nextOrder_;
    text_.push_back(std::move(entry));
}

void EventDispatcher::addTouchListener(TouchListener listener, Node* node) {
    if (!node) return;
    addTouchListener(std::move(listener), 0, node);
    touch_.back()->sceneGraph = true;
}

void EventDispatcher::addKeyListener(KeyListener listener, Node* node) {
    if (!node) return;
    addKeyListener(std::move(listener), 0, node);
    keys_.back()->sceneGraph = true;
}

void EventDispatcher::addTextListener(TextListener listener, Node* node) {
    if (!node) return;
    addTextListener(std::move(listener), 0, node);
    text_.back()->sceneGraph = true;
}

void EventDispatcher::removeAll() {
    for (auto* list : {&touch_, &keys_, &text_})
        for (auto& entry : *list) entry->removed = true;
    compact();
}

void EventDispatcher::removeListenersOf(const Node* node) {
    if (!node) return;
    for (auto* list : {&touch_, &keys_, &text_})
        for (auto& entry : *list)
            if (entry->owner == node) entry->removed = true;
    compact();
}

std::size_t EventDispatcher::listenerCount() const {
    auto alive = [](const std::unique_ptr<Entry>& e) { return !e->removed; };
    std::size_t count = 0;
    for (const auto* list : {&touch_, &keys_, &text_})
        count += static_cast<std::size_t>(std::count_if(list->begin(), list->end(), alive));
    return count;
}

void EventDispatcher::compact() {
    // Entries stay put while any call-back is running: it may be one of theirs.
    if (dispatchDepth_ > 0) return;
    std::vector<std::unique_ptr<Entry>> dropped;
    for (auto* list : {&touch_, &keys_, &text_}) {
        auto keep = std::stable_partition(list->begin(), list->end(), [](const auto& e) { return !e->removed; });
        for (auto it = keep; it != list->end(); ++it) dropped.push_back(std::move(*it));
        list->erase(keep, list->end());
    }
}

std::vector<EventDispatcher::Entry*> EventDispatcher::touchOrder() const { return ordered(touch_); }

namespace {
// Keeps nodes removed by a handler alive, and listener entries in place, until the
// whole dispatch has returned.
template <class Fn>
void guarded(int& depth, Fn&& fn) {
    ++depth;
    detail::DirectorAccess::enterBusy(director());
    fn();
    --depth;
    detail::DirectorAccess::leaveBusy(director());
}
}  // namespace

void EventDispatcher::touchBegan(int id, Point location) {
    if (!enabled_) return;
    // A begin for an id that is still down means its end was lost (a platform that
    // dropped it, a script): the old touch is cancelled first, so no listener waits
    // for it for ever.
    const bool stillDown = std::any_of(touch_.begin(), touch_.end(), [id](const std::unique_ptr<Entry>& entry) {
        return !entry->removed && entry->claimed.count(id);
    });
    if (stillDown) finishTouch(id, location, &TouchListener::onCancelled);
    if (!enabled_) return;
    const Touch touch{id, location};
    guarded(dispatchDepth_, [&] {
        for (Entry* entry : touchOrder()) {
            if (!enabled_) break;
            if (entry->removed) continue;
            entry->claimed.erase(id);
            if (!entry->touch.onBegan || !entry->touch.onBegan(touch)) continue;
            if (entry->removed) continue;
            entry->claimed.insert(id);
            if (entry->touch.swallow) break;
        }
    });
    compact();
}

void EventDispatcher::touchMoved(int id, Point location) {
    if (!enabled_) return;
    const Touch touch{id, location};
    guarded(dispatchDepth_, [&] {
        for (Entry* entry : touchOrder()) {
            if (!enabled_) break;
            if (entry->removed || !entry->claimed.count(id)) continue;
            if (entry->touch.onMoved) entry->touch.onMoved(touch);
        }
    });
    compact();
}

void EventDispatcher::touchEnded(int id, Point location) { finishTouch(id, location, &TouchListener::onEnded); }

void EventDispatcher::touchCancelled(int id, Point location) {
    finishTouch(id, location, &TouchListener::onCancelled);
}

// The last event of a touch: each listener that claimed it hears it once and lets it go.
void EventDispatcher::finishTouch(int id, Point location, TouchHandler TouchListener::*handler) {
    if (!enabled_) return;
    const Touch touch{id, location};
    guarded(dispatchDepth_, [&] {
        for (Entry* entry : touchOrder()) {
            if (!enabled_) break;
            if (entry->removed || !entry->claimed.erase(id)) continue;
            if (entry->touch.*handler) (entry->touch.*handler)(touch);
        }
    });
    compact();
}

void EventDispatcher::keyReleased(KeyCode key) {
    if (!enabled_) return;
    guarded(dispatchDepth_, [&] {
        for (Entry* entry : ordered(keys_)) {
            if (!enabled_) break;
            if (entry->removed) continue;
            if (entry->key.onReleased) entry->key.onReleased(key);
        }
    });
    compact();
}

void EventDispatcher::textEntered(const std::string& text) {
    if (!enabled_ || text.empty()) return;
    guarded(dispatchDepth_, [&] {
        for (Entry* entry : ordered(text_)) {
            if (!enabled_) break;
            if (entry->removed) continue;
            if (entry->text.onTextEntered) entry->text.onTextEntered(text);
        }
    });
    compact();
}

}  // namespace engine
