// A fixture with a running server on a fresh database in a temporary folder, and the
// three requests as the game sends them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "ServerProcess.h"

struct ServerReply {
    int status = 0;  // 0 when no reply came
    std::string body;
};

class RankingServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("quarvo-server-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        server_.stop(SIGKILL);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // (Re)starts the server on this test's database with extra arguments.
    void startServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--database", databasePath()});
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

private:
    std::filesystem::path dir_;
};
