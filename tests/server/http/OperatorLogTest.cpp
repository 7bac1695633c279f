// The request log as an operator runs it: a file of its own in text or JSON, each line
// with time, client, request, status, size and handling time, and a new file after a
// rotation (the old one moved away, then SIGHUP).
#include "tests/server/RankingServerFixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

using std::chrono::milliseconds;

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits (bounded) until `file` has at least `count` lines.
std::vector<std::string> awaitLines(const std::filesystem::path& file, std::size_t count) {
    std::vector<std::string> lines;
    for (int attempt = 0; attempt < 500 && (lines = linesOf(file)).size() < count; ++attempt) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    return lines;
}

struct Format {
    const char* name;
    // Checks one line of the list request below.
    std::function<void(const std::string& line)> checkListLine;
};

const std::string kTimePattern = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";

std::vector<Format> formats() {
    return {
        {"text",
         [](const std::string& line) {
             std::regex expected(kTimePattern + R"( 127\.0\.0\.1 POST /Ranking/Quarvo_loadRanking\.php 200 12 \d+\.\d\dms)");
             EXPECT_TRUE(std::regex_match(line, expected)) << line;
         }},
        {"json",
         [](const std::string& line) {
             auto object = nlohmann::json::parse(line, nullptr, false);
             ASSERT_TRUE(object.is_object()) << line;
             EXPECT_TRUE(std::regex_match(object["time"].get<std::string>(), std::regex(kTimePattern))) << line;
             EXPECT_EQ(object["client"], "127.0.0.1");
             EXPECT_EQ(object["method"], "POST");
             EXPECT_EQ(object["path"], "/Ranking/Quarvo_loadRanking.php");
             EXPECT_EQ(object["status"], 200);
             EXPECT_EQ(object["bytes"], 12);
             EXPECT_TRUE(object["ms"].is_number()) << line;
         }},
    };
}

TEST_F(RankingServerTest, RequestLogLinesGoToTheLogFileInEitherFormat) {
    for (const auto& format : formats()) {
        auto logFile = dir() / (std::string(format.name) + ".log");
        auto database = dir() / (std::string(format.name) + ".db");
        startServer({"--database", database.string(), "--log-file", logFile.string(), "--log-format", format.name});
        std::string name = std::string("kim") + format.name;  // the list below is 12 bytes long
        addPlayer(name, 64);
        ASSERT_EQ(list(name).body, name + " 64\n1");
        auto lines = awaitLines(logFile, 3);
        ASSERT_EQ(lines.size(), 3u) << format.name;
        format.checkListLine(lines[2]);
        server_.stop(SIGKILL);
    }
}

TEST_F(RankingServerTest, SighupStartsANewLogFileAfterARotation) {
    auto logFile = dir() / "requests.log";
    auto rotated = dir() / "requests.log.1";
    startServer({"--log-file", logFile.string()});
    addPlayer("kim1", 64);
    ASSERT_EQ(awaitLines(logFile, 2).size(), 2u);
    std::filesystem::rename(logFile, rotated);
    server_.signal(SIGHUP);
    // The signal is taken on its own thread: lines may still go to the old file for a
    // moment, never be lost.
    std::vector<std::string> fresh;
    for (int attempt = 0; attempt < 200 && fresh.empty(); ++attempt) {
        ASSERT_EQ(list("kim1").body, "kim1 64\n1");
        fresh = linesOf(logFile);
        if (fresh.empty()) std::this_thread::sleep_for(milliseconds(20));
    }
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_NE(fresh[0].find("POST /Ranking/Quarvo_loadRanking.php 200"), std::string::npos) << fresh[0];
    auto old = linesOf(rotated);
    ASSERT_GE(old.size(), 2u);
    EXPECT_NE(old[0].find("POST /Ranking/Quarvo_NameCheck.php 200"), std::string::npos) << old[0];
}

TEST_F(RankingServerTest, ALogFileThatCannotBeOpenedStopsTheStart) {
    auto arguments = storeArguments();
    arguments.insert(arguments.end(), {"--log-file", (dir() / "no-such-folder" / "requests.log").string()});
    EXPECT_FALSE(server_.start(arguments, (dir() / "server.log").string()));
    std::ifstream in(dir() / "server.log");
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_NE(said.str().find("cannot open the log file"), std::string::npos) << said.str();
}

}  // namespace
