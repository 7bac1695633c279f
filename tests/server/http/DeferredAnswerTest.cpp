// An answer that completes later (a write waiting for its sync, a command to a store
// across the network) holds no thread: the front starts it on the socket thread, and
// whoever completes it, on whatever thread, gets its reply written on that connection.
// Replies keep the order of the requests, a reply dropped on the way reads as a server
// error, and a connection closed while its answer waits loses nothing but the reply.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/Answer.h"
#include "server/http/HttpFront.h"
#include "tests/server/http/RawConnection.h"
#include "tests/server/http/ReplyStream.h"

namespace {

using ranking::Answer;
using ranking::Reply;
using ranking::Request;
using std::chrono::milliseconds;

// Another thread that completes deferred answers, in the order they were handed to it,
// or holds them until told.
class Completer {
public:
    Completer() : thread_([this] { run(); }) {}
    ~Completer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void complete(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }
    void hold(Answer::Done done) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(std::move(done));
    }
    // Lets go of what is held unanswered (a test that failed before releasing it).
    void dropHeld() {
        std::vector<Answer::Done> held;
        std::lock_guard<std::mutex> lock(mutex_);
        held.swap(held_);
    }
    std::size_t heldCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.size();
    }
    void releaseHeld(const std::string& body) {
        std::vector<Answer::Done> held;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held.swap(held_);
        }
        for (auto& done : held) complete([done, body] { done(Reply{200, body}); });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<Answer::Done> held_;
    bool stopping_ = false;
    std::thread thread_;
};

// The path says how each request is answered:
//   /now/X      "X" at once
//   /later/X    "X" from the completer thread
//   /inline/X   "X" with done called inside the start itself
//   /amended/X  "X" from the completer thread, amended on the way to "X!"
//   /dropped    the start lets go of done without calling it
//   /held       done kept until the test releases it
Answer answerFor(const Request& request, Completer& completer) {
    auto slash = request.path.find('/', 1);
    std::string how = request.path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string body = slash == std::string::npos ? std::string() : request.path.substr(slash + 1);
    if (how == "now") return Reply{200, body};
    if (how == "inline") return Answer::whenDone([body](Answer::Done done) { done(Reply{200, body}); });
    if (how == "dropped") return Answer::whenDone([](Answer::Done) {});
    if (how == "held") return Answer::whenDone([&completer](Answer::Done done) { completer.hold(std::move(done)); });
    Answer later = Answer::whenDone([&completer, body](Answer::Done done) {
        completer.complete([done, body] { done(Reply{200, body}); });
    });
    if (how == "amended") return std::move(later).then([](Reply& reply) { reply.body += "!"; });
    return later;
}

// A front on a free loopback port, serving from its own thread until the test ends.
class RunningFront {
public:
    RunningFront(Completer& completer, int socketThreads) : completer_(completer) {
        ranking::FrontSettings settings;
        settings.ioThreads = socketThreads;
        settings.handlerThreads = 2;
        settings.maxConnections = 200;
        front_ = std::make_unique<ranking::HttpFront>(
            [&completer](const Request& request) { return answerFor(request, completer); },
            [](const std::string&) { return std::string("refused"); }, settings, ranking::LogSink{});
        port_ = front_->bind("127.0.0.1", 0);
        thread_ = std::thread([this] { front_->run(); });
    }
    ~RunningFront() {
        completer_.dropHeld();
        front_->stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    Completer& completer_;
    std::unique_ptr<ranking::HttpFront> front_;
    std::thread thread_;
    int port_ = -1;
};

std::string requestFor(const std::string& path, bool last) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (last ? "Connection: close\r\n" : "") + "\r\n";
}

struct InLineCase {
    const char* name;
    std::vector<std::string> paths;  // sent together; the last asks to close
    std::vector<Answered> expected;
};

void PrintTo(const InLineCase& line, std::ostream* out) { *out << line.name; }

class DeferredAnswerInLine : public ::testing::TestWithParam<InLineCase> {};

TEST_P(DeferredAnswerInLine, RepliesComeInTheOrderOfTheRequests) {
    const InLineCase& line = GetParam();
    Completer completer;
    RunningFront front(completer, 2);
    RawConnection connection(front.port());
    ASSERT_TRUE(connection.connected());
    std::string all;
    for (std::size_t i = 0; i < line.paths.size(); ++i) all += requestFor(line.paths[i], i + 1 == line.paths.size());
    ASSERT_TRUE(connection.send(all));
    bool closed = false;
    EXPECT_EQ(repliesIn(connection.readUntilClosed(milliseconds(10000), &closed)), line.expected);
    EXPECT_TRUE(closed);
}

std::vector<InLineCase> inLineCases() {
    std::vector<std::string> manyLater;
    std::vector<Answered> manyAnswers;
    for (int i = 0; i < 100; ++i) {
        manyLater.push_back((i % 3 == 0 ? "/now/" : "/later/") + std::to_string(i));
        manyAnswers.push_back({200, std::to_string(i)});
    }
    return {
        {"OneDeferred", {"/later/a"}, {{200, "a"}}},
        {"ReadyBetweenDeferred",
         {"/later/a", "/now/b", "/later/c", "/now/d"},
         {{200, "a"}, {200, "b"}, {200, "c"}, {200, "d"}}},
        {"CompletedInsideItsStart", {"/inline/a", "/now/b", "/inline/c"}, {{200, "a"}, {200, "b"}, {200, "c"}}},
        {"AmendedOnItsWay", {"/amended/a", "/now/b"}, {{200, "a!"}, {200, "b"}}},
        {"DroppedReadsAsAServerError", {"/dropped", "/now/b"}, {{500, "server error"}, {200, "b"}}},
        {"AHundredInLine", manyLater, manyAnswers},
    };
}

INSTANTIATE_TEST_SUITE_P(Lines, DeferredAnswerInLine, ::testing::ValuesIn(inLineCases()),
                         [](const ::testing::TestParamInfo<InLineCase>& info) { return std::string(info.param.name); });

// Many connections waiting at once, completed together from one thread: each gets its
// own reply.
TEST(DeferredAnswer, ManyConnectionsCompletedTogetherEachGetTheirOwn) {
    Completer completer;
    RunningFront front(completer, 3);
    constexpr int kConnections = 50;
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < kConnections; ++i) {
        connections.push_back(std::make_unique<RawConnection>(front.port()));
        ASSERT_TRUE(connections.back()->connected());
        ASSERT_TRUE(connections.back()->send(requestFor("/held", false)));
    }
    for (int attempt = 0; attempt < 1000 && completer.heldCount() < kConnections; ++attempt) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_EQ(completer.heldCount(), static_cast<std::size_t>(kConnections));
    completer.releaseHeld("done");
    for (auto& connection : connections) {
        EXPECT_EQ(repliesIn(connection->readUntil("done", milliseconds(10000))), (std::vector<Answered>{{200, "done"}}));
    }
}

// The client goes while its answer waits; the answer still completes (a write still
// commits), its reply goes nowhere, and the front goes on serving and stops cleanly.
TEST(DeferredAnswer, AConnectionClosedWhileItsAnswerWaitsIsLeftSafely) {
    Completer completer;
    RunningFront front(completer, 1);
    {
        RawConnection leaving(front.port());
        ASSERT_TRUE(leaving.connected());
        ASSERT_TRUE(leaving.send(requestFor("/held", false)));
        for (int attempt = 0; attempt < 1000 && completer.heldCount() == 0; ++attempt) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        ASSERT_EQ(completer.heldCount(), 1u);
    }
    completer.releaseHeld("nobody reads this");
    RawConnection next(front.port());
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.send(requestFor("/later/still", true)));
    EXPECT_EQ(repliesIn(next.readUntilClosed(milliseconds(10000))), (std::vector<Answered>{{200, "still"}}));
}

// Off the socket thread (tests, the fuzz target) an answer is finished where it is:
// finish() waits for a deferred one, and then() amends every form exactly once.
struct FinishCase {
    const char* name;
    std::function<Answer(Completer&)> make;
    Answered expected;
};

void PrintTo(const FinishCase& finish, std::ostream* out) { *out << finish.name; }

class AnswerFinished : public ::testing::TestWithParam<FinishCase> {};

TEST_P(AnswerFinished, GivesItsReplyAmendedOnce) {
    Completer completer;
    Answer answer = GetParam().make(completer).then([](Reply& reply) { reply.body += "+"; });
    Reply reply = std::move(answer).finish();
    EXPECT_EQ((Answered{reply.status, reply.body}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, AnswerFinished,
    ::testing::Values(
        FinishCase{"Ready", [](Completer&) { return Answer(Reply{200, "a"}); }, {200, "a+"}},
        FinishCase{"Later", [](Completer&) { return Answer::later([] { return Reply{201, "b"}; }); }, {201, "b+"}},
        FinishCase{"DeferredOnAnotherThread",
                   [](Completer& completer) {
                       return Answer::whenDone([&completer](Answer::Done done) {
                           completer.complete([done] { done(Reply{202, "c"}); });
                       });
                   },
                   {202, "c+"}},
        FinishCase{"DeferredTwiceAmended",
                   [](Completer& completer) {
                       return Answer::whenDone([&completer](Answer::Done done) {
                                  completer.complete([done] { done(Reply{200, "d"}); });
                              })
                           .then([](Reply& reply) { reply.body += "-"; });
                   },
                   {200, "d-+"}}),
    [](const ::testing::TestParamInfo<FinishCase>& info) { return std::string(info.param.name); });

}  // namespace
