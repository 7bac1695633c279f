// The operator's admin listener: health and metrics there and not on the public port,
// the moderation desk taking effect at once on a running server, and the requests it
// refuses.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/admin/AdminDesk.h"
#include "tests/server/RankingServerFixture.h"
#include "tests/server/admin/AdminCommandRun.h"
#include "tests/server/store/SqliteStoreFixture.h"

namespace {

// Drives the operator's side of the server at three depths: the command-line binary and plain HTTP
// against a started server process, AdminDesk objects called directly, and StoreHealth over a
// store whose reads can be held back. The listener fixture takes the admin port from server_, so
// startServer has to come before admin or adminGet. Changes made through the admin port are then
// looked for on the public side, in the standings, the name check and the upload.
class AdminListenerTest : public RankingServerTest {
protected:
    std::string adminAddress() const { return "127.0.0.1:" + std::to_string(server_.adminPort()); }
    CommandRun admin(std::vector<std::string> words) {
        words.insert(words.begin(), {"admin", "--admin-address", adminAddress()});
        return runServerCommand(words);
    }
    // A request that gets no answer gives a default ServerReply, so the failure shows up in the
    // caller's comparison and an empty result is never dereferenced.
    ServerReply adminGet(const std::string& path) {
        httplib::Client client("127.0.0.1", server_.adminPort());
        auto result = client.Get(path);
        return result ? ServerReply{result->status, result->body} : ServerReply{};
    }
};

TEST_P(AdminListenerTest, ModerationTakesEffectAtOnceOnTheRunningServer) {
    startServer();
    ASSERT_GT(server_.adminPort(), 0);
    addPlayer("kim1", 900);
    addPlayer("lee2", 500);
    addPlayer("park", 700);
    struct Step {
        std::vector<std::string> words;
        int status;
        std::string says;
        std::vector<std::string> board;
    };
    // The order matters, as each step starts from the board the one before left: kim1 is removed
    // once and unknown the second time, and p@rk! is taken only after the rename of park. Exit
    // status 0 is a change made, 1 a request refused for its names, 2 an unknown action or a
    // missing argument.
    const std::vector<Step> steps = {
        {{"remove", "kim1"}, 0, "removed kim1", {"park 700", "lee2 500"}},
        {{"remove", "kim1"}, 1, "unknown name kim1; nothing changed", {"park 700", "lee2 500"}},
        {{"rename", "park", "p@rk!"}, 0, "renamed park to p@rk!", {"p@rk! 700", "lee2 500"}},
        {{"rename", "lee2", "p@rk!"}, 1, "p@rk! is taken; nothing changed", {"p@rk! 700", "lee2 500"}},
        {{"rename", "nobody", "some1"}, 1, "unknown name nobody; nothing changed", {"p@rk! 700", "lee2 500"}},
        {{"rename", "lee2", "no"}, 1, "no is not a player name", {"p@rk! 700", "lee2 500"}},
        {{"frobnicate"}, 2, "unknown admin action frobnicate", {"p@rk! 700", "lee2 500"}},
        {{"remove"}, 2, "usage: admin remove NAME", {"p@rk! 700", "lee2 500"}},
    };
    for (const auto& step : steps) {
        CommandRun run = admin(step.words);
        EXPECT_EQ(run.status, step.status) << step.words.front() << ": " << run.output;
        EXPECT_NE(run.output.find(step.says), std::string::npos) << step.words.front() << ": " << run.output;
        // The board is read after refused steps too, which shows that they changed nothing. lee2
        // is the one asked for because it keeps its name through all the steps.
        EXPECT_EQ(standings("lee2").rows, step.board) << step.words.front();
    }
    // A removed name is free again; a renamed player keeps the best and its place.
    EXPECT_EQ(standings("kim1").rank, "0");
    // A successful name check registers the name, so the check above that kim1 has no rank must
    // come first.
    EXPECT_EQ(nameCheck("kim1").body, "success");
    EXPECT_EQ(standings("p@rk!").rank, "1");
    // 650 is below the 700 that moved along with the rename: the upload is accepted, but the row
    // must still show 700.
    EXPECT_EQ(upload("p@rk!", 650).body, "ok");
    EXPECT_EQ(standings("p@rk!").rows.front(), "p@rk! 700");
}

// The TEST_P case runs once for each store listed here; the TEST_F cases on the same fixture run
// once, without a parameter.
INSTANTIATE_TEST_SUITE_P(Stores, AdminListenerTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

TEST_F(AdminListenerTest, HealthAndMetricsAnswerOnTheAdminListenerOnly) {
    startServer();
    addPlayer("kim1", 900);
    struct Case {
        std::string path;
        int adminStatus;
        std::string adminShows;
    };
    // The numbers are exact for the single player added above. One more name check before the
    // scrape would turn the expected counter line from 1 into 2.
    const std::vector<Case> cases = {
        {"/healthz", 200, "ok\n"},
        {"/metrics", 200, "quarvo_players 1\n"},
        {"/metrics", 200, "quarvo_requests_total{script=\"name_check\",status=\"200\"} 1\n"},
        {"/nothing", 404, "no such admin action: /nothing\n"},
    };
    for (const auto& c : cases) {
        ServerReply admin = adminGet(c.path);
        EXPECT_EQ(admin.status, c.adminStatus) << c.path;
        EXPECT_NE(admin.body.find(c.adminShows), std::string::npos) << c.path << ":\n" << admin.body;
        // The same path is asked on the public port, where even those the desk answers with 200
        // must be unknown.
        ServerReply publicSide = send("GET", c.path, "");
        EXPECT_EQ(publicSide.status, 404) << c.path << " must not be on the public port";
    }
    CommandRun health = admin({"health"});
    EXPECT_EQ(health.status, 0);
    // Compared whole, unlike the searches above: the command's standard error is in the same text,
    // so it may print nothing there either.
    EXPECT_EQ(health.output, "ok\n");
}

// The text a Prometheus server scrapes, read by Prometheus's own parser (Debian's
// python3-prometheus-client, for Debian's python3 beside any other) and linted by
// promtool where it is installed).
TEST_F(AdminListenerTest, MetricsAreInThePrometheusTextFormat) {
    startServer();
    addPlayer("kim1", 900);
    // A body of 2000 bytes has to be refused before the scrape, so that the body_cap counter
    // checked further down has its 1 to show.
    ASSERT_EQ(post("/Ranking/Quarvo_NameCheck.php", std::string(2000, 'x')).status, 413);
    ServerReply scraped = adminGet("/metrics");
    ASSERT_EQ(scraped.status, 200);
    const auto file = dir() / "metrics.txt";
    std::ofstream(file) << scraped.body;
    // The quotes keep a blank in a path from splitting the command, and 2>&1 brings the parser's
    // own error text into the failure message.
    const std::string parse = std::string("/usr/bin/python3 '") + QUARVO_SOURCE_DIR + "/tests/server/admin/read_metrics.py' '" +
                              file.string() + "' 2>&1";
    FILE* pipe = ::popen(parse.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string families;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) families.append(buffer, got);
    // Zero means that the script ended normally with exit status 0. The pipe is read to its end
    // first, so the script cannot block on a full pipe while pclose waits for it.
    ASSERT_EQ(::pclose(pipe), 0) << "the parser refused the metrics (scripts/test.sh installs "
                                    "python3-prometheus-client): "
                                 << families << "\n" << scraped.body;
    // These are family names, which for a counter lack the _total of the text: quarvo_requests
    // here is quarvo_requests_total in the scrape.
    for (const char* family : {"quarvo_open_connections", "quarvo_players", "quarvo_refusals", "quarvo_requests",
                               "quarvo_request_duration_seconds", "quarvo_store_commit_writes",
                               "quarvo_store_sync_seconds"}) {
        // Blanks around both texts make this a whole-word search that also finds the first and
        // last word. Without them a longer name such as quarvo_players_x would pass for
        // quarvo_players.
        EXPECT_NE((" " + families + " ").find(std::string(" ") + family + " "), std::string::npos)
            << family << " missing from: " << families;
    }
    EXPECT_NE(scraped.body.find("quarvo_refusals_total{kind=\"body_cap\"} 1\n"), std::string::npos) << scraped.body;
    if (std::system("command -v promtool >/dev/null 2>&1") == 0) {
        std::string lint = "promtool check metrics < '" + file.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(lint.c_str()), 0) << "promtool check metrics refused:\n" << scraped.body;
    }
}

TEST_F(AdminListenerTest, ATakenAdminPortStopsTheStartClearly) {
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then writes the chosen
    // port into this same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    // getsockname reads this as the size of the buffer and writes the size it used, so it must be
    // set beforehand.
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    // holder stays open until this start has failed, so the port cannot become free in between. A
    // desk that cannot listen must fail the whole start, not leave a server running without it.
    EXPECT_FALSE(server_.start({"--database", databasePath(), "--admin-address", taken},
                               (dir() / "taken.log").string()));
    std::ifstream log(dir() / "taken.log");
    std::stringstream said;
    said << log.rdbuf();
    EXPECT_NE(said.str().find("cannot listen for the admin desk on " + taken), std::string::npos) << said.str();
    ::close(holder);

    // With none there is no admin listener and the server still starts; adminPort reports that as
    // -1.
    ASSERT_TRUE(server_.start({"--database", databasePath(), "--admin-address", "none"}, ""));
    EXPECT_EQ(server_.adminPort(), -1);
}

// The desk itself, without sockets: who may ask it when it listens on loopback.
class AdminDeskPeers : public SqliteStoreFixture {};

TEST_F(AdminDeskPeers, OnlyThisMachineMayAskALoopbackDesk) {
    auto store = open();
    ASSERT_TRUE(store);
    ranking::RegistrationLog registrations;
    // The last argument tells the desk whether it listens on loopback. With true it turns away
    // peers from elsewhere, with false it answers every peer in the table.
    ranking::AdminDesk loopback(*store, registrations, true);
    ranking::AdminDesk privateNetwork(*store, registrations, false);
    struct Case {
        std::string peer;
        int loopbackStatus;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 200}, {"127.0.0.2", 200},  {"::1", 200},
        {"203.0.113.7", 403}, {"10.0.0.2", 403}, {"", 403},
    };
    for (const auto& c : cases) {
        ranking::Request request{"GET", "/healthz", ""};
        request.peer = c.peer;
        ranking::Reply reply = loopback.handle(request);
        EXPECT_EQ(reply.status, c.loopbackStatus) << c.peer;
        if (c.loopbackStatus == 403) {
            EXPECT_EQ(reply.body, "the admin listener answers this machine only\n");
        }
        EXPECT_EQ(privateNetwork.handle(request).status, 200) << c.peer;
    }
    // The peer rule covers changes as well as reads. kim1 was never added to this store, so the
    // 403 is about who asks, not about the name.
    ranking::Request removal{"POST", "/remove", "name=kim1"};
    removal.peer = "203.0.113.7";
    EXPECT_EQ(loopback.handle(removal).status, 403);
}

// A store whose reads wait until the test lets them go, or fail.
class HeldStore : public ranking::RankingStore {
public:
    // This and the other overrides fail at once with a store error or an empty optional;
    // answersRead alone can wait.
    ranking::RegisterResult registerName(const std::string&, const std::string&) override {
        return ranking::RegisterResult::StoreError;
    }
    ranking::ProvenResult submitProvenScore(const ranking::ProvenScore&) override {
        return ranking::ProvenResult::StoreError;
    }
    std::optional<std::int64_t> takeRequestToken(const std::string&, int) override { return std::nullopt; }
    ranking::SubmitResult submitScore(const std::string&, std::int64_t) override {
        return ranking::SubmitResult::StoreError;
    }
    std::optional<std::vector<ranking::RankedPlayer>> topScores(int) override { return std::nullopt; }
    std::optional<int> rankOf(const std::string&) override { return std::nullopt; }
    // Waiting on free_ means that a release made before the wait is not missed and a spurious
    // wake-up changes nothing. free_ is never set back, so after the first release reads return at
    // once with the latest answer.
    bool answersRead() override {
        std::unique_lock<std::mutex> lock(mutex_);
        released_.wait(lock, [this] { return free_; });
        return answers_;
    }
    // Both values change under the lock, so a woken read sees the answer that came with its
    // release. A second call only changes what later reads return.
    void release(bool answers) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_ = true;
        answers_ = answers;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
    bool answers_ = false;
};

TEST(StoreHealth, AStoreThatHangsOrFailsIsReportedWithTheReason) {
    // Declared before health and so destroyed after it, as health keeps using the store for its
    // reads.
    HeldStore store;
    ranking::StoreHealth health(store);
    EXPECT_EQ(health.problem(std::chrono::milliseconds(20)), "the store did not answer a read within 20 ms");
    // The hung read still holds its thread: no second one is started.
    EXPECT_EQ(health.problem(std::chrono::milliseconds(20)), "the store has not answered the previous read yet");
    store.release(false);
    std::optional<std::string> problem;
    // The held read finishes on its own thread some time after the release. Until then the old
    // message comes back, so the question is put again up to 200 times, 10 ms apart.
    for (int attempt = 0; attempt < 200; ++attempt) {
        problem = health.problem(std::chrono::milliseconds(1000));
        if (problem != "the store has not answered the previous read yet") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(problem, "the store failed a read");
    // Reads no longer wait by now; this turns their answer to true, and a store that answers gives
    // no problem at all.
    store.release(true);
    EXPECT_EQ(health.problem(std::chrono::milliseconds(1000)), std::nullopt);
}

}  // namespace
