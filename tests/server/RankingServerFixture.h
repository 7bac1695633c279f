// A fixture with a running server on a fresh store in a temporary folder, and the
// three requests as the game sends them.
//
// The same tests run on every store (TEST_P): the SQLite file, one Redis server and a
// Redis Cluster (three masters, one replica each), which the fixture starts and stops.
// A plain TEST_F on this fixture runs on SQLite.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/TempFolder.h"
#include "tests/server/RedisProcesses.h"
#include "tests/server/ServerProcess.h"

struct ServerReply {
    int status = 0;  // 0 when no reply came
    std::string body;
};

enum class StoreKind { Sqlite, Redis, RedisCluster };

inline std::string storeName(StoreKind kind) {
    switch (kind) {
        case StoreKind::Sqlite: return "Sqlite";
        case StoreKind::Redis: return "Redis";
        case StoreKind::RedisCluster: return "RedisCluster";
    }
    return "Unknown";
}

// Test names and messages show the store by name.
inline void PrintTo(StoreKind kind, std::ostream* out) { *out << storeName(kind); }

class RankingServerTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        // The HTTP client library writes with plain send(): a request sent to a server
        // that has just refused and closed the connection (the connection cap) would
        // end the whole test program with SIGPIPE instead of failing that request.
        std::signal(SIGPIPE, SIG_IGN);
        if (store() == StoreKind::Sqlite) return;
        if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
        if (store() == StoreKind::Redis) {
            redis_ = redis_test::startSingleRedis(dir_);
            ASSERT_TRUE(redis_) << "redis-server did not start";
            return;
        }
        cluster_ = std::make_unique<redis_test::RedisCluster>(dir_);
        std::string error;
        ASSERT_TRUE(cluster_->start(error)) << error;
    }

    void TearDown() override {
        server_.stop(SIGKILL);
        cluster_.reset();
        redis_.reset();
    }

    // The store of this run; SQLite for a test that is not parameterised.
    StoreKind store() const {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test && test->value_param() ? GetParam() : StoreKind::Sqlite;
    }

    // The command-line arguments that put the server on this test's store.
    std::vector<std::string> storeArguments() const {
        switch (store()) {
            case StoreKind::Sqlite: return {"--database", databasePath()};
            case StoreKind::Redis: return {"--store", "redis://" + redis_->address()};
            case StoreKind::RedisCluster: return {"--store", "redis-cluster://" + cluster_->seeds()};
        }
        return {};
    }

    // (Re)starts the server on this test's store with extra arguments.
    void startServer(std::vector<std::string> extra = {}) {
        auto arguments = storeArguments();
        extra.insert(extra.begin(), arguments.begin(), arguments.end());
        ASSERT_TRUE(server_.start(extra, (dir_ / "server.log").string())) << "quarvo_server did not start";
    }

    std::string databasePath() const { return (dir_ / "ranking.db").string(); }
    std::filesystem::path dir() const { return dir_; }

    ServerReply post(const std::string& path, const std::string& body) {
        return send("POST", path, body);
    }

    ServerReply send(const std::string& method, const std::string& path, const std::string& body) {
        httplib::Client client = server_.client();
        const char* type = "application/x-www-form-urlencoded";
        auto reply = [](const httplib::Result& result) {
            return result ? ServerReply{result->status, result->body} : ServerReply{};
        };
        if (method == "POST") return reply(client.Post(path, body, type));
        if (method == "PUT") return reply(client.Put(path, body, type));
        if (method == "DELETE") return reply(client.Delete(path, body, type));
        if (method == "GET") return reply(client.Get(path));
        ADD_FAILURE() << "no such method in the fixture: " << method;
        return {};
    }

    // The body exactly as the game builds it: "UserName=%s&UserScore=%d".
    static std::string gameBody(const std::string& name, long long score) {
        return "UserName=" + name + "&UserScore=" + std::to_string(score);
    }

    ServerReply nameCheck(const std::string& name, long long score = 0) {
        return post("/Ranking/Quarvo_NameCheck.php", gameBody(name, score));
    }
    ServerReply upload(const std::string& name, long long score) {
        return post("/Ranking/Quarvo_insertRanking.php", gameBody(name, score));
    }
    ServerReply list(const std::string& name, long long score = 0) {
        return post("/Ranking/Quarvo_loadRanking.php", gameBody(name, score));
    }

    // Registers and uploads in one go, failing the test if the server does not agree.
    void addPlayer(const std::string& name, long long score) {
        ASSERT_EQ(nameCheck(name).body, "success") << name;
        ASSERT_EQ(upload(name, score).body, "ok") << name;
    }

    // The list reply for a name, as "name score" rows and the rank text.
    struct Standings {
        std::vector<std::string> rows;
        std::string rank;
    };
    Standings standings(const std::string& name) {
        ServerReply reply = list(name);
        EXPECT_EQ(reply.status, 200);
        Standings result;
        std::string::size_type start = 0;
        for (auto end = reply.body.find('\n'); end != std::string::npos; end = reply.body.find('\n', start)) {
            result.rows.push_back(reply.body.substr(start, end - start));
            start = end + 1;
        }
        result.rank = reply.body.substr(start);
        return result;
    }

    ServerProcess server_;
    std::unique_ptr<redis_test::RedisServer> redis_;
    std::unique_ptr<redis_test::RedisCluster> cluster_;

private:
    TempFolder folder_{"server-test"};
    const std::filesystem::path& dir_ = folder_.path();
};

