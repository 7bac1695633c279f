/*
 * Checks the store by running one read on a detached thread and waiting for its answer up to a
 * limit; a shared flag turns away overlapping checks.
 */
#include "server/admin/StoreHealth.h"

#include <future>
#include <thread>

namespace ranking {

std::optional<std::string> StoreHealth::problem(std::chrono::milliseconds limit) {
    if (busy_->exchange(true)) return "the store has not answered the previous read yet";
    auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = answered->get_future();
    // Shared ownership of promise and flag lets a read finishing after the timeout still write to
    // both.
    std::thread([&store = store_, answered, busy = busy_] {
        bool answers = store.answersRead();
        busy->store(false);  // before the answer, so the next check may start at once
        answered->set_value(answers);
    }).detach();
    if (answer.wait_for(limit) != std::future_status::ready) {
        return "the store did not answer a read within " + std::to_string(limit.count()) + " ms";
    }
    if (!answer.get()) return "the store failed a read";
    return std::nullopt;
}

}  // namespace ranking
