// The Redis store on its own: what it says at start about the Redis settings, and a
// write that no replica confirmed is a failure, never an "ok".
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "support/TempFolder.h"
#include "tests/server/RedisProcesses.h"
#include "server/store/RedisRankingStore.h"

namespace {

using namespace std::chrono_literals;

class RedisStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can use redis_
        // without asking again.
        if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    }
    void TearDown() override {
        // Stores are locals of the tests and are already gone, so the server goes next, before the
        // folder that holds its files.
        redis_.reset();
    }

    bool startRedis(std::vector<std::string> settings) {
        redis_ = std::make_unique<redis_test::RedisServer>(dir_ / "redis", std::move(settings));
        return redis_->start();
    }

    // `settings` is appended to the address as it stands, for example "?replicas=1&wait-ms=100".
    // The log callback keeps a pointer to the fixture, so a store must not outlive the test. A
    // failed open is recorded here and returns null, which callers assert on.
    std::unique_ptr<ranking::RedisRankingStore> open(const std::string& settings, ranking::RedisTimeouts timeouts = {}) {
        auto parsed = ranking::parseRedisAddress("redis://" + redis_->address() + settings);
        EXPECT_EQ(parsed.error, "");
        std::string error;
        auto store = ranking::RedisRankingStore::open(
            parsed.address, [this](const std::string& line) { log_ += line + "\n"; }, error, timeouts);
        EXPECT_TRUE(store) << error;
        return store;
    }

    TempFolder folder_{"redis-store"};
    // Refers to the path inside folder_, so folder_ has to be declared first.
    const std::filesystem::path& dir_ = folder_.path();
    std::unique_ptr<redis_test::RedisServer> redis_;
    std::string log_;
};

TEST_F(RedisStoreTest, StartWarnsWhenAnsweredWritesCouldBeLost) {
    struct Case {
        const char* why;
        std::vector<std::string> settings;
        std::string warning;  // empty: no warning at all
    };
    const std::vector<Case> cases = {
        {"durable", {"--appendonly", "yes", "--appendfsync", "always"}, ""},
        {"no persistence", {"--appendonly", "no"}, "has appendonly no and no snapshots"},
        {"snapshots only", {"--appendonly", "no", "--save", "60 1"}, "snapshots only"},
        {"synced every second", {"--appendonly", "yes", "--appendfsync", "everysec"}, "has appendfsync everysec"},
        {"CONFIG disabled", {"--appendonly", "yes", "--rename-command", "CONFIG", ""},
         "cannot read the persistence settings"},
    };
    for (const auto& c : cases) {
        // The log grows over the whole test; without this, a warning from the case before would
        // satisfy or spoil the checks below.
        log_.clear();
        ASSERT_TRUE(startRedis(c.settings)) << c.why;
        auto store = open("");
        ASSERT_TRUE(store) << c.why;
        if (c.warning.empty()) {
            EXPECT_EQ(log_, "") << c.why;
        } else {
            EXPECT_NE(log_.find("warning: "), std::string::npos) << c.why << ": " << log_;
            EXPECT_NE(log_.find(c.warning), std::string::npos) << c.why << ": " << log_;
        }
        // A warning does not keep the store from working: registration succeeds under each of
        // these settings.
        EXPECT_EQ(store->registerName("kim1"), ranking::RegisterResult::Registered) << c.why;
        // The store goes before its server, and the server before its files. The files must go
        // too: an append-only file left behind would bring kim1 back, and the next case would find
        // the name taken.
        store.reset();
        redis_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

TEST_F(RedisStoreTest, WriteThatNoReplicaConfirmedFails) {
    ASSERT_TRUE(startRedis(redis_test::durableSettings()));  // a Redis without replicas
    ranking::RedisTimeouts timeouts;
    // Far longer than the 100 ms wait for replicas, so the call fails for want of a replica and
    // not because its own time ran out.
    timeouts.call = 1500ms;
    auto store = open("?replicas=1&wait-ms=100", timeouts);
    ASSERT_TRUE(store);
    EXPECT_NE(log_.find("0 replica(s) connected"), std::string::npos) << log_;

    EXPECT_EQ(store->registerName("kim1"), ranking::RegisterResult::StoreError);
    // The registration above was reported as failed, yet this must also be a store error and not
    // an unknown name: the missing confirmation decides the outcome.
    EXPECT_EQ(store->submitScore("kim1", 500), ranking::SubmitResult::StoreError);
    EXPECT_NE(log_.find("reached only 0 of 1 replicas"), std::string::npos) << log_;
    // Reads wait for nobody.
    EXPECT_TRUE(store->topScores(20));
}

TEST_F(RedisStoreTest, UnreachableRedisIsAClearStartFailure) {
    ASSERT_TRUE(startRedis(redis_test::durableSettings()));
    // Copied while the server runs, because the error checked at the end must name this address.
    // After SIGKILL nothing listens there, and the short limit keeps the failing open quick.
    std::string address = redis_->address();
    redis_->kill(SIGKILL);
    ranking::RedisTimeouts timeouts;
    timeouts.call = 300ms;
    auto parsed = ranking::parseRedisAddress("redis://" + address);
    std::string error;
    EXPECT_FALSE(ranking::RedisRankingStore::open(parsed.address, {}, error, timeouts));
    EXPECT_NE(error.find(address), std::string::npos) << error;
}

}  // namespace
