// What the request handling makes of a store's start call (RankingStore.h): the call is
// made at once, and its outcome becomes the answer. A store that told the outcome
// before its call returned (it read memory, or it may wait and did) gives an answer
// that is ready, so the HTTP front writes it with no other thread woken and nothing
// posted; otherwise the answer completes when the store tells, from whatever thread,
// and no thread waits for it in between.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "server/http/Answer.h"
#include "server/store/RankingStore.h"

namespace ranking {

// One outcome on its way from a store, told once from any thread and heard once.
template <class Outcome>
class StoreOutcome : public std::enable_shared_from_this<StoreOutcome<Outcome>> {
public:
    // What the store's start call is handed.
    RankingStore::Then<Outcome> teller() {
        return [self = this->shared_from_this()](Outcome outcome) { self->tell(std::move(outcome)); };
    }

    // The outcome, when it has been told already; nothing while it is on its way.
    std::optional<Outcome> takeIfTold() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(outcome_, std::nullopt);
    }

    // `heard` gets the outcome: here when it was told already, else on the teller's thread.
    void whenTold(RankingStore::Then<Outcome> heard) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!outcome_) {
            heard_ = std::move(heard);
            return;
        }
        Outcome outcome = std::move(*outcome_);
        outcome_.reset();
        lock.unlock();
        heard(std::move(outcome));
    }

private:
    void tell(Outcome outcome) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!heard_) {
            outcome_ = std::move(outcome);
            return;
        }
        RankingStore::Then<Outcome> heard = std::move(heard_);
        heard_ = nullptr;
        lock.unlock();
        heard(std::move(outcome));
    }

    std::mutex mutex_;
    std::optional<Outcome> outcome_;
    RankingStore::Then<Outcome> heard_;
};

// The answer `next` makes of the outcome: at once when it has been told, else once it is.
template <class Outcome, class Next>
Answer answerWhenTold(const std::shared_ptr<StoreOutcome<Outcome>>& outcome, Next next) {
    if (std::optional<Outcome> told = outcome->takeIfTold()) return next(std::move(*told));
    return Answer::whenDone([outcome, next = std::move(next)](Answer::Done done) mutable {
        outcome->whenTold([next = std::move(next), done = std::move(done)](Outcome told) mutable {
            next(std::move(told)).start(std::move(done));
        });
    });
}

// Makes the store's start call `start` (handed the teller) now, and answers as above.
template <class Outcome, class Start, class Next>
Answer askStore(Start start, Next next) {
    auto outcome = std::make_shared<StoreOutcome<Outcome>>();
    start(outcome->teller());
    return answerWhenTold(outcome, std::move(next));
}

}  // namespace ranking
