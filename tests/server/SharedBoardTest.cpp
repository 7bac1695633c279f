// The ranking on Redis shared by several ranking servers, and what a crash costs:
// a ranking server or a Redis master killed under load loses nothing it had answered,
// and the board answers again soon after a failover.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "tests/server/RankingServerFixture.h"
#include "server/RankingService.h"
#include "server/store/RedisRankingStore.h"
#include "server/store/RedisRouter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Players registering and raising their scores as fast as they can through one
// ranking server; remembers every write the server answered as done.
class GameLoad {
public:
    // The threads start in the constructor body, not in the initializer list: by then mutex_,
    // answered_ and the other members declared after threads_ are built, so play() can use them
    // from its first moment.
    GameLoad(int port, std::string prefix, int players = 6) : port_(port), prefix_(std::move(prefix)) {
        for (int p = 0; p < players; ++p) threads_.emplace_back([this, p] { play(p); });
    }
    // A failed ASSERT leaves the test early, without its own call of stop(). Joining here matters
    // then, because destroying a joinable std::thread ends the whole process.
    ~GameLoad() { stop(); }

    // Can be called more than once: joined threads are skipped. Each thread finishes the request
    // it is in, which may take until its timeout, and an answer that still arrives is recorded.
    // After this returns, answered() and answeredCount() no longer change.
    void stop() {
        stopping_ = true;
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    // name -> the best score the server answered "ok" for (0: only the registration).
    std::map<std::string, long long> answered() {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_;
    }
    // Counts writes, not names: a registration and its three raises, all answered, make 4.
    int answeredCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    // Waits (at most 10 s) until this many writes were answered.
    bool waitForAnswers(int count) {
        // The pause sits in the loop's step, so the count is checked at once and then again every
        // 5 ms.
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
            if (answeredCount() >= count) return true;
        }
        return false;
    }
    // When the last write was answered.
    Clock::time_point lastAnswer() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastAnswer_;
    }

private:
    // One player's thread. Each round registers a fresh name and raises it up to three times, with
    // scores that grow from round to round: with prefix "k", player 0 in round 2 registers k0n2
    // and uploads 21, 22 and 23.
    void play(int player) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(2, 0);
        client.set_read_timeout(12, 0);
        const char* type = "application/x-www-form-urlencoded";
        for (int round = 0; !stopping_; ++round) {
            std::string name = prefix_ + std::to_string(player) + "n" + std::to_string(round);
            auto check = client.Post(ranking::kNameCheckPath, "UserName=" + name + "&UserScore=0", type);
            if (!check || check->status != 200 || check->body != "success") {
                std::this_thread::sleep_for(20ms);  // the server is down or failing over
                // The loop still advances the round, so a name is tried only once. After a lost
                // answer the name may be registered all the same, and asking for it again would
                // then get "fail" for good.
                continue;
            }
            answer(name, 0);
            for (int raise = 1; raise <= 3 && !stopping_; ++raise) {
                long long score = round * 10 + raise;
                auto upload = client.Post(ranking::kInsertRankingPath,
                                          "UserName=" + name + "&UserScore=" + std::to_string(score), type);
                // An upload without an "ok" is not recorded, though the store may have kept it. If
                // 22 was answered and the answer to 23 was lost, the best stays 22 while the store
                // may hold 23, so readers may only expect at least the recorded score.
                if (upload && upload->status == 200 && upload->body == "ok") answer(name, score);
            }
        }
    }

    void answer(const std::string& name, long long score) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A first answer creates the entry with 0, so a name whose raises all failed is still
        // checked for its registration.
        auto& best = answered_[name];
        best = std::max(best, score);
        ++writes_;
        lastAnswer_ = Clock::now();
    }

    int port_;
    std::string prefix_;
    // Atomic because the player threads read it without taking mutex_.
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::map<std::string, long long> answered_;
    int writes_ = 0;
    Clock::time_point lastAnswer_{};
};

// The crash tests share one course: start the store and a server, put a GameLoad on it, kill one
// process under load, then stop the load and compare its answered writes with what openStore()
// reads, past the ranking servers.
class SharedBoardTest : public RankingServerTest {
protected:
    // The store seen directly, as the tests' own reader of what was kept.
    std::unique_ptr<ranking::RedisRankingStore> openStore(const std::string& url) {
        auto parsed = ranking::parseRedisAddress(url);
        EXPECT_EQ(parsed.error, "");
        std::string error;
        // The log callback writes into this fixture's storeLog_, so the store must not outlive the
        // fixture. The tests hold it in a local variable, which is gone before the fixture is.
        auto store = ranking::RedisRankingStore::open(
            parsed.address, [this](const std::string& line) { storeLog_.push_back(line); }, error);
        // ASSERT cannot be used in a function that returns a value, so a failed open is reported
        // here and the null pointer returned. Callers must check it before they use the store.
        EXPECT_TRUE(store) << error;
        return store;
    }

    // Every answered registration is there, with at least the answered best score.
    static void expectNothingLost(ranking::RedisRankingStore& store, const std::map<std::string, long long>& answered) {
        int checked = 0;
        for (const auto& [name, score] : answered) {
            auto kept = store.bestScore(name);
            ASSERT_TRUE(kept) << "the store did not answer for " << name;
            // More than the answered score is fine, less is a loss. With 12 answered, 13 passes
            // and 11 fails; a negative value is reported as a lost name, and fails even where only
            // the registration (0) was answered.
            EXPECT_GE(*kept, score) << name << (*kept < 0 ? " was lost" : "'s best score was lost");
            ++checked;
        }
        // With an empty map the loop above would check nothing and the test would pass without
        // proof.
        EXPECT_GT(checked, 0) << "the load answered nothing at all";
    }

    std::vector<std::string> storeLog_;
};

TEST_F(SharedBoardTest, TwoRankingServersOnOneRedisAnswerTheSame) {
    if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    redis_ = redis_test::startSingleRedis(dir());
    ASSERT_TRUE(redis_);
    std::vector<std::string> onRedis = {"--store", "redis://" + redis_->address()};
    ServerProcess other;
    ASSERT_TRUE(server_.start(onRedis, (dir() / "first.log").string()));
    ASSERT_TRUE(other.start(onRedis, (dir() / "second.log").string()));
    auto post = [](ServerProcess& server, const char* path, const std::string& body) {
        auto reply = server.client().Post(path, body, "application/x-www-form-urlencoded");
        return reply ? reply->body : std::string("(no reply)");
    };

    EXPECT_EQ(post(server_, ranking::kNameCheckPath, gameBody("kim1", 0)), "success");
    EXPECT_EQ(post(other, ranking::kNameCheckPath, gameBody("kim1", 0)), "fail") << "one name, one player";
    EXPECT_EQ(post(other, ranking::kNameCheckPath, gameBody("lee1", 0)), "success");
    // Each player uploads through the server that did not register it, so both the name and the
    // score have to come from the shared store. kim1 reaches 700 first.
    EXPECT_EQ(post(other, ranking::kInsertRankingPath, gameBody("kim1", 700)), "ok");
    EXPECT_EQ(post(server_, ranking::kInsertRankingPath, gameBody("lee1", 700)), "ok");
    // Seen through either server at once, in the order the scores were reached.
    for (ServerProcess* server : {&server_, &other}) {
        // Both have 700, reached through different servers, so the tie can come out the same on
        // both only if its order is kept in the store.
        EXPECT_EQ(post(*server, ranking::kLoadRankingPath, gameBody("lee1", 0)), "kim1 700\nlee1 700\n2");
    }
}

TEST_F(SharedBoardTest, RankingServerKilledUnderLoadLosesNothingAnswered) {
    if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    redis_ = redis_test::startSingleRedis(dir());
    ASSERT_TRUE(redis_);
    std::string url = "redis://" + redis_->address();
    ServerProcess survivor;
    ASSERT_TRUE(server_.start({"--store", url, "--quiet"}, (dir() / "killed.log").string()));
    ASSERT_TRUE(survivor.start({"--store", url, "--quiet"}, (dir() / "survivor.log").string()));

    GameLoad load(server_.port(), "k");
    // Waiting for 200 answers first makes sure there is a body of writes to lose and that all of
    // the load is running when the kill comes.
    ASSERT_TRUE(load.waitForAnswers(200)) << "the load got no answers";
    // The kill must come before load.stop(). The other way round, the requests would be finished
    // first and the kill would hit an idle server.
    server_.stop(SIGKILL);  // in the middle of requests
    load.stop();

    // The other server goes on with the same board.
    auto reply = survivor.client().Post(ranking::kLoadRankingPath, gameBody("k0n0", 0),
                                        "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    expectNothingLost(*store, load.answered());
}

TEST_F(SharedBoardTest, RedisKilledUnderLoadComesBackWithEveryAnsweredWrite) {
    if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    redis_ = redis_test::startSingleRedis(dir());
    ASSERT_TRUE(redis_);
    std::string url = "redis://" + redis_->address();
    ASSERT_TRUE(server_.start({"--store", url, "--quiet"}, (dir() / "server.log").string()));

    GameLoad load(server_.port(), "r");
    ASSERT_TRUE(load.waitForAnswers(200)) << "the load got no answers";
    redis_->kill(SIGKILL);  // its append-only file is all that is left
    // Leaves the load time to run into the dead Redis, so the server has to get over failed
    // requests and not just a quick restart.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(redis_->restart());
    // Counted only after the restart, so the wait below needs a further answered write. The
    // ranking server itself was never restarted and has to find Redis again on its own.
    auto before = load.answeredCount();
    auto deadline = Clock::now() + 10s;
    while (load.answeredCount() == before && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    load.stop();
    EXPECT_GT(load.answeredCount(), before) << "the ranking server did not reconnect to the restarted Redis";

    auto store = openStore(url);
    ASSERT_TRUE(store);
    expectNothingLost(*store, load.answered());
}

TEST_F(SharedBoardTest, ClusterMasterKilledUnderLoadLosesNothingAndAnswersAgainSoon) {
    if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    cluster_ = std::make_unique<redis_test::RedisCluster>(dir());
    std::string error;
    ASSERT_TRUE(cluster_->start(error)) << error;
    std::string url = "redis-cluster://" + cluster_->seeds();
    ASSERT_TRUE(server_.start({"--store", url, "--quiet"}, (dir() / "server.log").string()));
    // Redis Cluster hashes only the part of a key between braces, here "quarvo", so all keys with
    // that tag share one slot and one master. That master is the one to kill.
    const int slot = ranking::redisClusterSlot("{quarvo}:board");
    const int master = cluster_->masterOf(slot);
    ASSERT_GE(master, 0);

    GameLoad load(server_.port(), "c");
    ASSERT_TRUE(load.waitForAnswers(100)) << "the load got no answers";
    cluster_->node(master).kill(SIGKILL);
    auto killed = Clock::now();

    // A replica takes over; the old master, started again, comes back as its replica,
    // so that writes have a replica to wait for again.
    while (cluster_->masterOf(slot) == master || cluster_->masterOf(slot) < 0) {
        // Bounds the wait, since the loop would otherwise run on while the slot keeps its old
        // master or has none (a negative number).
        ASSERT_LT(Clock::now() - killed, 15s) << "no replica took over";
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(cluster_->node(master).restart());
    // Counted from the kill, not from the restart: a takeover that took 8 s leaves 2 s for the
    // first new answer.
    auto deadline = killed + 10s;
    while (load.lastAnswer() < killed && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_GE(load.lastAnswer(), killed) << "no write was answered within 10 s of the failover";
    auto firstAfter = std::chrono::duration_cast<std::chrono::milliseconds>(load.lastAnswer() - killed);
    RecordProperty("writes_answered_again_after_ms", static_cast<int>(firstAfter.count()));
    auto list = server_.client().Post(ranking::kLoadRankingPath, gameBody("c0n0", 0),
                                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200) << "the list did not answer after the failover";
    // Covers everything since the kill, the list request included, so a takeover that used up the
    // 15 s allowed above would still fail here.
    EXPECT_LE(Clock::now() - killed, 12s);
    load.stop();

    auto store = openStore(url);
    ASSERT_TRUE(store);
    expectNothingLost(*store, load.answered());
}

}  // namespace
