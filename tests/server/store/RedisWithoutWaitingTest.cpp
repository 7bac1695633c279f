// The Redis store asked from a socket thread without waiting: the same outcomes as the
// blocking calls, every call of the thread on one connection, a Redis that is down or
// stops answering reported as the store's failure, and the next call after it is back
// answered again.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <csignal>
#include <future>
#include <sstream>
#include <thread>

#include "server/EventLoopThread.h"
#include "server/store/RedisRankingStore.h"
#include "support/TempFolder.h"
#include "tests/server/RedisProcesses.h"

namespace {

using namespace std::chrono_literals;
using ranking::RankingStore;

// An event loop on a thread of its own, marked as a socket thread's.
class SocketThread {
public:
    // Members are initialised in the order they are declared: loop, work guard, thread. The guard
    // must exist before run() starts, or run() would find nothing to do and return at once. The
    // mark is made on the new thread and lasts as long as run(), so it covers the handlers posted
    // there.
    SocketThread() : work_(boost::asio::make_work_guard(loop_)), thread_([this] {
        ranking::EventLoopThread mark(loop_);
        loop_.run();
    }) {}
    // stop() makes run() return even if handlers are still queued. The join must come before the
    // members are destroyed, since a std::thread that is still joinable ends the program.
    ~SocketThread() {
        work_.reset();
        loop_.stop();
        thread_.join();
    }

    // Runs `ask` on the loop's thread, handing it a way to report; waits for the report.
    std::string ask(const std::function<void(std::function<void(std::string)>)>& ask) {
        // Shared because std::function needs a copyable callback, and because a report may arrive
        // after the wait below has given up. The promise takes one value only, so a second report
        // would throw on the loop's thread.
        auto reported = std::make_shared<std::promise<std::string>>();
        auto outcome = reported->get_future();
        boost::asio::post(loop_, [ask, reported] { ask([reported](std::string text) { reported->set_value(text); }); });
        // A callback that never comes shows up as a wrong answer after 20 seconds instead of
        // hanging the test run.
        if (outcome.wait_for(20s) != std::future_status::ready) return "(no answer)";
        return outcome.get();
    }

private:
    boost::asio::io_context loop_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// The text overloads turn outcomes into strings, so that calls of different kinds can share one
// table of expected values. StoreError leaves the switch and shares the final return.
std::string text(ranking::RegisterResult result) {
    switch (result) {
        case ranking::RegisterResult::Registered: return "registered";
        case ranking::RegisterResult::NameTaken: return "taken";
        case ranking::RegisterResult::StoreError: break;
    }
    return "store error";
}

std::string text(ranking::SubmitResult result) {
    switch (result) {
        case ranking::SubmitResult::Raised: return "raised";
        case ranking::SubmitResult::Kept: return "kept";
        case ranking::SubmitResult::UnknownName: return "unknown";
        case ranking::SubmitResult::StoreError: break;
    }
    return "store error";
}

// Each player ends with a comma, the last one too: "kim1 500,lee1 500,". An empty list gives an
// empty string, which differs from "store error".
std::string text(const std::vector<ranking::RankedPlayer>& players) {
    std::string joined;
    for (const auto& player : players) joined += player.name + " " + std::to_string(player.score) + ",";
    return joined;
}

// One call on the store, as the request handling makes it.
using Call = std::function<void(RankingStore& store, std::function<void(std::string)> report)>;

// This and the functions below only build a call; nothing reaches the store until the result is
// invoked. Arguments are captured by value because the call runs later, on another thread.
Call registerName(std::string name) {
    return [name](RankingStore& store, auto report) {
        store.startRegistration(name, "", [report](ranking::RegisterResult result) { report(text(result)); });
    };
}
Call upload(std::string name, long long score) {
    return [name, score](RankingStore& store, auto report) {
        store.startSubmission(name, score, [report](ranking::SubmitResult result) { report(text(result)); });
    };
}
Call standings(std::string name) {
    return [name](RankingStore& store, auto report) {
        store.startStandings(20, name, [report](std::optional<ranking::Standings> seen) {
            // An empty optional means the store failed. A name that is not on the board is no
            // failure: it gets the list with "rank 0" after it.
            report(seen ? text(seen->top) + "rank " + std::to_string(seen->rank) : "store error");
        });
    };
}
Call top(int limit) {
    return [limit](RankingStore& store, auto report) {
        store.startTopScores(limit, [report](std::optional<std::vector<ranking::RankedPlayer>> seen) {
            report(seen ? text(*seen) : "store error");
        });
    };
}
Call token(std::string bucket, int perMinute) {
    return [bucket, perMinute](RankingStore& store, auto report) {
        store.startRequestToken(bucket, perMinute, [report](std::optional<std::int64_t> wait) {
            // Three outcomes: no value is a failure, zero lets the request through, and another
            // number means waiting. The length of the wait is left out because it depends on the
            // time of the run.
            report(!wait ? "store error" : *wait == 0 ? "go" : "wait");
        });
    };
}
Call bans() {
    return [](RankingStore& store, auto report) {
        store.startBannedPatterns([report](std::optional<std::vector<std::string>> patterns) {
            // Keeps a failed read apart from a list without patterns, which is reported as an
            // empty string.
            if (!patterns) return report("store error");
            std::string joined;
            for (const auto& pattern : *patterns) joined += pattern + ",";
            report(joined);
        });
    };
}

class RedisWithoutWaitingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
        redis_ = std::make_unique<redis_test::RedisServer>(folder_.path() / "redis", redis_test::durableSettings());
        ASSERT_TRUE(redis_->start());
    }
    void TearDown() override {
        // Resetting the thread joins it, so no callback can still be running on it when the stores
        // are destroyed.
        thread_.reset();  // its connections go before the store they belong to
        stores_.clear();
        // A process halted by SIGSTOP does not act on an ordinary termination signal until it is
        // continued, so a test that ended early must not leave the server in that state. running()
        // is asked first so that the signal goes to a live process.
        if (redis_ && redis_->running()) ::kill(redis_->pid(), SIGCONT);
        redis_.reset();
    }

    // The fixture owns the store and hands out a reference. Opening a second store may reallocate
    // the vector, but that moves only the pointers, so earlier references stay valid.
    ranking::RedisRankingStore& open(const std::string& suffix = "", ranking::RedisTimeouts timeouts = {}) {
        auto parsed = ranking::parseRedisAddress("redis://" + redis_->address() + suffix);
        EXPECT_EQ(parsed.error, "");
        std::string error;
        auto store = ranking::RedisRankingStore::open(
            parsed.address, [this](const std::string& line) { log_ += line + "\n"; }, error, timeouts);
        EXPECT_TRUE(store) << error;
        stores_.push_back(std::move(store));
        return *stores_.back();
    }

    // The call made on the socket thread, without waiting.
    std::string call(ranking::RedisRankingStore& store, const Call& what) {
        return thread_->ask([&store, what](std::function<void(std::string)> report) {
            // Checked on the socket thread itself, since the answer depends on the thread that
            // asks. If the store would block there, the returned text matches no expected outcome
            // and the test fails with the reason in view.
            if (store.startCallsHere() != RankingStore::StartCalls::ThisLoop) {
                return report("(the store would wait on this thread)");
            }
            what(store, report);
        });
    }

    TempFolder folder_{"redis-without-waiting"};
    std::unique_ptr<redis_test::RedisServer> redis_;
    std::vector<std::unique_ptr<ranking::RedisRankingStore>> stores_;
    std::unique_ptr<SocketThread> thread_ = std::make_unique<SocketThread>();
    std::string log_;
};

TEST_F(RedisWithoutWaitingTest, EachCallHasTheOutcomeOfTheBlockingOne) {
    auto& store = open();
    struct Step {
        const char* what;
        Call call;
        std::string expected;
    };
    // The steps share one store and build on each other, so their order matters. The list shows
    // kim1 before lee1 at 500 each because kim1 got there first. The bucket allows 2 a minute, so
    // its third request waits while the other address still has its own allowance.
    const std::vector<Step> steps = {
        {"a free name", registerName("kim1"), "registered"},
        {"the same name by another player", registerName("kim1"), "taken"},
        {"a second player", registerName("lee1"), "registered"},
        {"a raise", upload("kim1", 500), "raised"},
        {"a lower score", upload("kim1", 400), "kept"},
        {"an equal score reached later", upload("lee1", 500), "raised"},
        {"an unknown name", upload("nobody", 10), "unknown"},
        {"the list and a rank", standings("lee1"), "kim1 500,lee1 500,rank 2"},
        {"the list for an unknown name", standings("nobody"), "kim1 500,lee1 500,rank 0"},
        {"the top one", top(1), "kim1 500,"},
        {"no rows", top(0), ""},
        {"a bucket's first", token("list:203.0.113.7", 2), "go"},
        {"a bucket's second", token("list:203.0.113.7", 2), "go"},
        {"a bucket run dry", token("list:203.0.113.7", 2), "wait"},
        {"another client's bucket", token("list:203.0.113.8", 2), "go"},
        {"no bans yet", bans(), ""},
    };
    for (const auto& step : steps) EXPECT_EQ(call(store, step.call), step.expected) << step.what;

    // Written where the blocking calls read.
    EXPECT_EQ(store.bestScore("kim1"), 500);
    // The opposite direction: written by a blocking call, then read without waiting.
    EXPECT_EQ(store.banPattern("bad*"), ranking::ModerationResult::Done);
    EXPECT_EQ(call(store, bans()), "bad*,");
    // Not one line may be logged, at start or during the calls, so a call that worked only after a
    // logged problem would fail here.
    EXPECT_EQ(log_, "");
}

TEST_F(RedisWithoutWaitingTest, OffASocketThreadTheStoreIsAskedTheUsualWay) {
    auto& store = open();
    // The test's own thread carries no event loop mark, so the store must not offer to run calls
    // on it.
    EXPECT_EQ(store.startCallsHere(), RankingStore::StartCalls::Wait);
    // No player exists, so the list itself is beside the point; what matters is that the socket
    // thread is not turned away.
    EXPECT_NE(call(store, standings("kim1")), "(the store would wait on this thread)");
}

TEST_F(RedisWithoutWaitingTest, EveryCallOfAThreadSharesOneConnection) {
    auto& store = open();
    ASSERT_EQ(store.registerName("kim1"), ranking::RegisterResult::Registered);
    ASSERT_EQ(store.submitScore("kim1", 700), ranking::SubmitResult::Raised);
    static constexpr int kCalls = 500;
    std::string answers = thread_->ask([&store](std::function<void(std::string)> report) {
        // All sent before the first reply can come: they leave together.
        auto seen = std::make_shared<std::ostringstream>();
        // A plain int, so this relies on the callbacks running one at a time. The last of them
        // reports; if one never came, the count would stay above zero and the answer would be "(no
        // answer)".
        auto left = std::make_shared<int>(kCalls);
        // The loop's thread is busy in this handler until all 500 calls are made, so it cannot
        // handle a reply in between.
        for (int i = 0; i < kCalls; ++i) {
            store.startStandings(20, "kim1", [seen, left, report](std::optional<ranking::Standings> got) {
                *seen << (got && got->rank == 1 && got->top.size() == 1 ? "" : "wrong;");
                if (--*left == 0) report(seen->str());
            });
        }
    });
    EXPECT_EQ(answers, "") << "some calls were answered wrongly";
    // This test's own blocking connection, the socket thread's one and the one asking.
    std::string clients = redis_test::ask(redis_->port(), {"CLIENT", "LIST"});
    // CLIENT LIST prints one line per connection, so the newlines count the connections. A
    // connection per call would far exceed three.
    EXPECT_LE(std::count(clients.begin(), clients.end(), '\n'), 3) << clients;  // with the one asking
}

// Calls made in one turn of the thread's loop go to Redis together; each still gets
// its own outcome, in the order they were made.
TEST_F(RedisWithoutWaitingTest, CallsOfOneTurnGoTogetherAndEachGetsItsOwnOutcome) {
    auto& store = open();
    for (const char* name : {"kim1", "lee1", "park1"}) ASSERT_EQ(store.registerName(name), ranking::RegisterResult::Registered);
    struct Turn {
        const char* what;
        std::vector<Call> calls;
        std::string expected;  // the outcomes, one a line
    };
    // All hundred calls are the same, so one reply lost or doubled where the batch is split would
    // show in the joined text.
    std::vector<Call> manyLists(100, standings("kim1"));  // more than one call carries
    std::string manyAnswers;
    for (int i = 0; i < 100; ++i) manyAnswers += "kim1 900,lee1 600,park1 0,rank 1\n";
    // The turns build on each other. In the first, kim1's 400 is kept only if the 500 made before
    // it in the same turn has counted, and lee1 goes from 300 to 600. That leaves lee1 600, kim1
    // 500 and park1 0, which gives the ranks 2, 1, 0 and 3 in the second turn.
    const std::vector<Turn> turns = {
        {"uploads, two of one name among them",
         {upload("kim1", 500), upload("lee1", 300), upload("nobody", 10), upload("kim1", 400), upload("lee1", 600)},
         "raised\nraised\nunknown\nkept\nraised\n"},
        {"lists of several names", {standings("kim1"), standings("lee1"), standings("nobody"), standings("park1")},
         "lee1 600,kim1 500,park1 0,rank 2\nlee1 600,kim1 500,park1 0,rank 1\nlee1 600,kim1 500,park1 0,rank 0\n"
         "lee1 600,kim1 500,park1 0,rank 3\n"},
        {"an upload and the lists after it", {upload("kim1", 900), standings("kim1"), top(1)},
         "raised\nkim1 900,lee1 600,park1 0,rank 1\nkim1 900,\n"},
        {"a crowd of lists", manyLists, manyAnswers},
    };
    for (const auto& turn : turns) {
        std::string answers = thread_->ask([&store, calls = turn.calls](std::function<void(std::string)> report) {
            // One place per call, filled by index, so the joined text follows the order of the
            // calls whatever order the callbacks run in. A reply handed to the wrong caller
            // therefore shows up as a wrong line.
            auto seen = std::make_shared<std::vector<std::string>>(calls.size());
            auto left = std::make_shared<std::size_t>(calls.size());
            for (std::size_t i = 0; i < calls.size(); ++i) {
                calls[i](store, [seen, left, report, i](std::string outcome) {
                    (*seen)[i] = outcome;
                    if (--*left > 0) return;
                    std::string joined;
                    for (const auto& one : *seen) joined += one + "\n";
                    report(joined);
                });
            }
        });
        EXPECT_EQ(answers, turn.expected) << turn.what;
    }
    EXPECT_EQ(log_, "");
}

TEST_F(RedisWithoutWaitingTest, AnotherDatabaseIsSelectedBeforeAnyCommand) {
    // The path in the address picks the database number; without one the store works in database
    // 0.
    auto& onThree = open("/3");
    auto& onZero = open();
    EXPECT_EQ(call(onThree, registerName("kim1")), "registered");
    EXPECT_EQ(call(onThree, upload("kim1", 300)), "raised");
    EXPECT_EQ(onThree.bestScore("kim1"), 300);
    // -1 is the answer for a player the store does not know. Had the new connection sent a write
    // before its SELECT, the score would turn up here.
    EXPECT_EQ(onZero.bestScore("kim1"), -1) << "written to the wrong database";
}

TEST_F(RedisWithoutWaitingTest, ARedisThatIsDownOrSilentFailsTheCallAndTheNextOneAfterItWorks) {
    ranking::RedisTimeouts timeouts;
    timeouts.command = 200ms;
    // Room for more than one command limit of 200 ms, yet short enough that each failing call
    // below ends soon.
    timeouts.call = 400ms;
    auto& store = open("", timeouts);
    // Also opens the socket thread's connection, so each trouble hits one already in use and not a
    // first connect.
    ASSERT_EQ(call(store, registerName("kim1")), "registered");
    struct Trouble {
        const char* what;
        std::function<void(redis_test::RedisServer&)> cause;
        std::function<void(redis_test::RedisServer&)> end;
        std::string logged;
    };
    const std::vector<Trouble> troubles = {
        {"killed and started again", [](auto& redis) { redis.kill(SIGKILL); },
         [](auto& redis) { ASSERT_TRUE(redis.restart()); }, "127.0.0.1:"},
        {"stopped and let go on", [](auto& redis) { ::kill(redis.pid(), SIGSTOP); },
         [](auto& redis) { ::kill(redis.pid(), SIGCONT); }, "no reply within"},
    };
    long long score = 1000;
    for (const auto& trouble : troubles) {
        log_.clear();
        trouble.cause(*redis_);
        // The score rises with each upload because a halted Redis may still carry out the failed
        // one when it goes on. The uploads are 1001 (fails), 1002 (raised), 1003 (fails) and 1004
        // (raised); repeating a number could give "kept" instead.
        EXPECT_EQ(call(store, upload("kim1", ++score)), "store error") << trouble.what;
        EXPECT_EQ(call(store, standings("kim1")), "store error") << trouble.what;
        EXPECT_NE(log_.find(trouble.logged), std::string::npos) << trouble.what << ": " << log_;
        trouble.end(*redis_);
        // The first call after the trouble must already succeed, with no failed attempt in
        // between. It also needs kim1 to have survived the SIGKILL, or the outcome would be
        // "unknown".
        EXPECT_EQ(call(store, upload("kim1", ++score)), "raised") << trouble.what;
        EXPECT_EQ(call(store, standings("kim1")), "kim1 " + std::to_string(score) + ",rank 1") << trouble.what;
    }
}

TEST_F(RedisWithoutWaitingTest, AWriteNoReplicaConfirmedFailsAndHoldsUpNoList) {
    ranking::RedisTimeouts timeouts;
    timeouts.call = 1500ms;
    auto& store = open("?replicas=1&wait-ms=100", timeouts);  // a Redis without replicas
    // Reported as failed for want of a replica, yet the master may hold the player; the list below
    // is expected to show kim1.
    EXPECT_EQ(call(store, registerName("kim1")), "store error");
    EXPECT_NE(log_.find("reached only 0 of 1 replicas"), std::string::npos) << log_;
    // The upload waits for replicas that never come; the list beside it does not.
    std::string order = thread_->ask([&store](std::function<void(std::string)> report) {
        auto seen = std::make_shared<std::string>();
        // Writes down the outcomes in the order they arrive. Each ends with a semicolon, and the
        // second one triggers the report.
        auto note = [seen, report](const std::string& what) {
            *seen += what + ";";
            if (std::count(seen->begin(), seen->end(), ';') == 2) report(*seen);
        };
        // The upload is made first on purpose: the list must overtake it although both start in
        // the same turn.
        upload("kim1", 500)(store, [note](std::string outcome) { note("upload " + outcome); });
        standings("kim1")(store, [note](std::string outcome) { note("list " + outcome); });
    });
    // (What fell short of the replicas may still be on the master: the list may show it.)
    EXPECT_EQ(order.rfind("list kim1 ", 0), 0u) << order;
    // The leading semicolon shows that the upload came second, as in "list kim1 500,rank 1;upload
    // store error;". The score in the list is left open, since the unconfirmed upload may or may
    // not be visible.
    EXPECT_NE(order.find(";upload store error;"), std::string::npos) << order;
}

TEST_F(RedisWithoutWaitingTest, AServerThatForgotTheScriptsIsSentThemAgain) {
    auto& store = open();
    ASSERT_EQ(call(store, registerName("kim1")), "registered");
    // Empties the server's script cache, so running a script by its hash fails until its text is
    // sent again. The store has to do that within the call: the upload below must come back as
    // "raised" at the first try.
    ASSERT_EQ(redis_test::ask(redis_->port(), {"SCRIPT", "FLUSH"}), "OK");
    EXPECT_EQ(call(store, upload("kim1", 900)), "raised");
    EXPECT_EQ(call(store, standings("kim1")), "kim1 900,rank 1");
}

}  // namespace
