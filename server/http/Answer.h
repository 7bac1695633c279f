// What a request handler gives the HTTP front, in one of three forms:
//  - the reply itself, when it is known at once (read from memory);
//  - work that may block for long (a file on the disk, a blocking store), run on the
//    front's handler threads, whose result is the reply (`later`);
//  - a start that asks for the reply without blocking and is told when it is there
//    (`whenDone`): a write handed to the group commit, a command sent to a store across
//    the network. No thread waits for it; whoever completes it calls `done` once, from
//    any thread, and the front writes the reply on the connection's own socket thread.
// The front writes a ready reply on the socket thread with no other thread woken.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "server/http/HttpMessage.h"

namespace ranking {

class Answer {
public:
    using Work = std::function<Reply()>;
    using Amend = std::function<void(Reply&)>;
    using Done = std::function<void(Reply)>;    // call exactly once, from any thread
    using Start = std::function<void(Done)>;    // runs on the connection's socket thread; must not block

    // A reply known at once is an answer.
    Answer(Reply reply) : reply_(std::move(reply)) {}  // NOLINT(google-explicit-constructor)
    // Work for the handler threads, whose reply is the answer.
    static Answer later(Work work) {
        Answer answer;
        answer.work_ = std::move(work);
        return answer;
    }
    // A reply that comes later without holding a thread: `start` asks for it and hands
    // `done` on to whatever completes it.
    static Answer whenDone(Start start) {
        Answer answer;
        answer.start_ = std::move(start);
        return answer;
    }

    bool ready() const { return reply_.has_value(); }
    bool completesLater() const { return static_cast<bool>(start_); }

    // Begins a deferred answer on the socket thread: `done` gets its reply. For the
    // other forms `done` is called here, with the reply (running the work here).
    void start(Done done) && {
        if (start_) return start_(std::move(done));
        done(std::move(*this).finish());
    }
    // The reply: at once when ready, else by running the work here, or by starting a
    // deferred answer and waiting for it (for callers off the socket thread: tests, the
    // fuzz target, the blocking path of a store that has no other).
    Reply finish() && {
        if (reply_) return std::move(*reply_);
        if (work_) return work_();
        auto promise = std::make_shared<std::promise<Reply>>();
        std::future<Reply> reply = promise->get_future();
        start_([promise](Reply done) { promise->set_value(std::move(done)); });
        return reply.get();
    }
    // The same answer, with `amend` applied to its reply once it is known.
    Answer then(Amend amend) && {
        if (reply_) {
            amend(*reply_);
            return std::move(*this);
        }
        if (start_) {
            // Started once: what it holds moves on into the completion.
            return whenDone([start = std::move(start_), amend = std::move(amend)](Done done) mutable {
                start([amend = std::move(amend), done = std::move(done)](Reply reply) {
                    amend(reply);
                    done(std::move(reply));
                });
            });
        }
        return later([work = std::move(work_), amend = std::move(amend)] {
            Reply reply = work();
            amend(reply);
            return reply;
        });
    }

private:
    Answer() = default;
    std::optional<Reply> reply_;
    Work work_;
    Start start_;
};

}  // namespace ranking
