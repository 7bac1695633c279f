/*
 * Runs hooks with the mutex held, so a hook must never call add() or runAll() itself.
 */
#include "server/ReloadHooks.h"

namespace ranking {

void ReloadHooks::add(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hooks_.push_back(std::move(hook));
}

void ReloadHooks::runAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& hook : hooks_) hook();
}

}  // namespace ranking
