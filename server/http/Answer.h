// What a request handler gives the HTTP front: the reply itself when it is known at once
// (read from memory), or the work that may wait long (a write waiting for its sync, a
// file on the disk). The front writes a ready reply on the connection's own socket
// thread, with no other thread woken, and runs waiting work on its handler threads so
// the socket thread goes on serving every other connection.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "server/http/HttpMessage.h"

namespace ranking {

class Answer {
public:
    using Work = std::function<Reply()>;
    using Amend = std::function<void(Reply&)>;

    // A reply known at once is an answer.
    Answer(Reply reply) : reply_(std::move(reply)) {}  // NOLINT(google-explicit-constructor)
    // Work for the handler threads, whose reply is the answer.
    static Answer later(Work work) {
        Answer answer;
        answer.work_ = std::move(work);
        return answer;
    }

    bool ready() const { return reply_.has_value(); }
    // The reply: at once when ready, else by running the work here.
    Reply finish() && { return reply_ ? std::move(*reply_) : work_(); }
    // The same answer, with `amend` applied to its reply once it is known.
    Answer then(Amend amend) && {
        if (reply_) {
            amend(*reply_);
            return std::move(*this);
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
};

}  // namespace ranking
