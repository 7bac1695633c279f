// The ranking screen against the real ranking server binary on loopback.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RankingFixture.h"

extern char** environ;

namespace {

const std::string kServerBinary = std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server";

// One run of the server on a free loopback port with its own database.
class RealServer {
public:
    RealServer(const std::filesystem::path& database) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {kServerBinary, "--address", "127.0.0.1", "--port", "0",
                                         "--database", database.string(), "--quiet",
                                         "--admin-address", "none"};
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, kServerBinary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (pid_ > 0) port_ = readPort(out[0]);
        ::close(out[0]);
    }

    ~RealServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    RealServer(const RealServer&) = delete;
    RealServer& operator=(const RealServer&) = delete;

    bool running() const { return port_ > 0; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // The server announces "listening on ADDR:PORT" once it accepts connections.
    static int readPort(int fd) {
        std::string line;
        char c = 0;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0) return -1;
            if (::read(fd, &c, 1) != 1) return -1;
            line.push_back(c);
        }
        const auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return -1;
        return std::atoi(line.c_str() + colon + 1);
    }

    pid_t pid_ = -1;
    int port_ = -1;
};

class EndToEnd : public RankingFixture {
protected:
    void SetUp() override {
        RankingFixture::SetUp();
        if (!std::filesystem::exists(kServerBinary)) GTEST_SKIP() << "no server binary at " << kServerBinary;
        real_ = std::make_unique<RealServer>(tempDir() / "ranking.db");
        ASSERT_TRUE(real_->running());
        gameSettings().rankingBaseUrl = real_->baseUrl();
    }
    void TearDown() override {
        real_.reset();
        RankingFixture::TearDown();
    }

    // Another player's device: registers `name` and uploads `score` as the game would.
    void otherPlayer(const std::string& name, int score) {
        httplib::Client client(real_->baseUrl());
        const std::string body = "UserName=" + name + "&UserScore=" + std::to_string(score);
        auto check = client.Post(kNameCheckScript, body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(check);
        ASSERT_EQ(check->body, "success");
        ASSERT_TRUE(client.Post(kInsertScript, body, "application/x-www-form-urlencoded"));
    }

    // Opens the ranking on a device with no registered name and registers `name`.
    void registerThroughTheKeyboard(const std::string& name) {
        openRanking();
        typeName(name);
        tapOk();
        ASSERT_TRUE(settle());
    }

    std::unique_ptr<RealServer> real_;
};

TEST_F(EndToEnd, RegisteredNameShowsOnTheBoardWithItsRank) {
    otherPlayer("Rival777", 9000);
    otherPlayer("Slow1234", 100);
    rememberBestScore(4096);
    registerThroughTheKeyboard("Tester42");

    EXPECT_TRUE(ui().messageBoxes().empty());
    engine::Preferences saved(prefsFile());
    EXPECT_EQ(saved.getString(pref::kMyName), "Tester42");
    EXPECT_TRUE(saved.getBool(pref::kMyNameCheck));

    RankingScene001* board = ranking();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(board->boardPanel, nullptr);
    const char* names[] = {"", "Rival777", "Tester42", "Slow1234"};
    const char* scores[] = {"", "9000", "4096", "100"};
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(board->nameLabels[row]->text(), names[row]) << "row " << row;
        EXPECT_EQ(board->scoreLabels[row]->text(), scores[row]) << "row " << row;
    }
    EXPECT_EQ(board->nameLabels[4]->text(), "");
    EXPECT_EQ(board->myRankLabel->text(), "2");
    EXPECT_EQ(board->myRowMarker->position().y, board->rankLabels[2]->position().y);
    EXPECT_TRUE(loadingHidden());

    // A later visit with a better score climbs to the top.
    rememberBestScore(10000);
    openRanking();
    ASSERT_TRUE(settle());
    board = ranking();
    EXPECT_EQ(board->nameLabels[1]->text(), "Tester42");
    EXPECT_EQ(board->scoreLabels[1]->text(), "10000");
    EXPECT_EQ(board->myRankLabel->text(), "1");
}

TEST_F(EndToEnd, TakenNameIsRefusedAndCanBeEdited) {
    otherPlayer("Tester42", 50);
    registerThroughTheKeyboard("Tester42");

    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].message, "This name is not available.");
    EXPECT_FALSE(engine::Preferences(prefsFile()).getBool(pref::kMyNameCheck));
    EXPECT_TRUE(loadingHidden());

    tapKey('x');
    tapOk();
    ASSERT_TRUE(settle());
    EXPECT_EQ(engine::Preferences(prefsFile()).getString(pref::kMyName), "Tester42x");
    ASSERT_NE(ranking(), nullptr);
    EXPECT_EQ(ranking()->myRankLabel->text(), "2");
}

// An edited or damaged save holds a best score no game can reach; the name check sends
// it along, and a free name must still be registered (at 0) and the board shown.
TEST_F(EndToEnd, ADamagedBestScoreDoesNotKeepAFreeNameAway) {
    rememberBestScore(2000000000);
    registerThroughTheKeyboard("Fresh123");

    for (const auto& box : ui().messageBoxes()) ADD_FAILURE() << "message box: " << box.message;
    EXPECT_EQ(engine::Preferences(prefsFile()).getString(pref::kMyName), "Fresh123");
    ASSERT_NE(ranking(), nullptr);
    ASSERT_NE(ranking()->boardPanel, nullptr);
    EXPECT_TRUE(loadingHidden());
    // The upload of that score is refused; the list still comes, with the name at 0.
    EXPECT_EQ(ranking()->nameLabels[1]->text(), "Fresh123");
    EXPECT_EQ(ranking()->scoreLabels[1]->text(), "0");
    EXPECT_EQ(ranking()->myRankLabel->text(), "1");
}

}  // namespace
