// Where the verified server reads the game's images and font for its replays: a server
// installed away from its build is given a copy of the resources folder, and proves a
// real game with it; a folder that is missing or lacks a file stops the start with what
// it lacks, as every replay would go wrong without it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RealProofs.h"
#include "ServerProcess.h"
#include "proof/GameReplay.h"
#include "support/TempFolder.h"
#include "support/TestNames.h"

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

struct ResourcesCase {
    std::string name;
    bool verified;
    std::string folder;    // under the test's folder; "copy" is a whole copy of the replay files
    std::string leftOut;   // a file of the copy left out
    std::string saidTail;  // how the start-up error ends after the folder's name; empty: it starts
};

class GameResourcesTest : public ::testing::TestWithParam<ResourcesCase> {
protected:
    void TearDown() override { server_.stop(SIGKILL); }
    std::filesystem::path dir() const { return folder_.path(); }
    std::string post(const std::string& path, const std::string& body) {
        auto reply = server_.client().Post(path, body, "application/x-www-form-urlencoded");
        return reply ? reply->body : std::string();
    }
    std::string log() const {
        std::ifstream in(dir() / "server.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The files a replay reads, copied from the build's folder into `folder`, but one.
    void copyResources(const std::filesystem::path& folder, const std::string& leftOut) {
        for (const std::string& file : replayResourceFiles()) {
            if (file == leftOut) continue;
            std::filesystem::create_directories((folder / file).parent_path());
            std::filesystem::copy_file(std::filesystem::path(QUARVO_TEST_RESOURCE_DIR) / file, folder / file);
        }
    }

    TempFolder folder_{"game-resources"};
    ServerProcess server_{std::string(QUARVO_BINARY_DIR) + "/server/quarvo_server"};
};

TEST_P(GameResourcesTest, StartsOnlyWithWhatAReplayReads) {
    const ResourcesCase& c = GetParam();
    const std::filesystem::path folder = dir() / c.folder;
    if (c.folder == "copy") copyResources(folder, c.leftOut);
    const std::filesystem::path secret = dir() / "ticket.secret";
    real_proofs::writeSecret(secret);
    std::vector<std::string> arguments = {"--database", (dir() / "ranking.db").string(), "--game-resources", folder.string(),
                                          "--secret-file", secret.string()};
    if (c.verified) arguments.push_back("--verified-scores");

    const bool started = server_.start(arguments, (dir() / "server.log").string());
    if (!c.saidTail.empty()) {
        EXPECT_FALSE(started);
        const std::string said = log();
        EXPECT_NE(said.find("cannot verify scores: "), std::string::npos) << said;
        EXPECT_NE(said.find(folder.string() + c.saidTail), std::string::npos) << said;
        return;
    }
    ASSERT_TRUE(started) << log();
    if (!c.verified) return;
    // A real game, replayed from the copy, reaches the board.
    const real_proofs::Game played = real_proofs::droppedGame(11);
    ASSERT_GT(played.score, 0);
    const std::string score = std::to_string(played.score);
    ASSERT_EQ(post("/Ranking/Quarvo_NameCheck.php", "UserName=kim1&UserScore=0&UserKey=" + kKey), "success");
    const std::string proof =
        real_proofs::proofField(real_proofs::ticket(played.seed, 3'600'000, real_proofs::freshId()), played.log);
    EXPECT_EQ(post("/Ranking/Quarvo_insertRanking.php",
                   "UserName=kim1&UserScore=" + score + "&Proof=" + proof + "&UserKey=" + kKey),
              "ok")
        << log();
    EXPECT_EQ(post("/Ranking/Quarvo_loadRanking.php", "UserName=kim1&UserScore=0"), "kim1 " + score + "\n1");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, GameResourcesTest,
    ::testing::Values(
        ResourcesCase{"a copy of the resources proves a game", true, "copy", "", ""},
        ResourcesCase{"no such folder", true, "missing", "", " (--game-resources"},
        ResourcesCase{"the copy lacks the font", true, "copy", "fonts/arial.ttf", " has no fonts/arial.ttf"},
        ResourcesCase{"the copy lacks an image", true, "copy", "Undo003.png", " has no Undo003.png"},
        ResourcesCase{"no folder needed without verified scores", false, "missing", "", ""}),
    [](const auto& info) { return caseName(info.param.name); });

}  // namespace
