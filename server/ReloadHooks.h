// What SIGHUP re-reads while the server keeps serving: the certificate, the log file,
// lists an operator edits. Each part of the server adds its own step here, and the one
// signal thread runs them all, in the order they were added.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace ranking {

class ReloadHooks {
public:
    // A step that fails keeps what it had and says why on its own (in the log).
    void add(std::function<void()> hook);
    void runAll();

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> hooks_;
};

}  // namespace ranking
