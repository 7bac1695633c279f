// Where the replay reads the game's images and font: a copy of the build's resources
// folder holding only the files a replay names serves replays exactly as the build's
// own folder does, and a folder that is missing or lacks one of them is named with what
// it lacks before any replay runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "board/BoardHarness.h"
#include "headless/ReplayRun.h"
#include "proof/GameReplay.h"
#include "support/TempFolder.h"
#include "support/TestNames.h"

namespace {

const std::filesystem::path kBuildResources = QUARVO_TEST_RESOURCE_DIR;

// A folder of this test's own, removed with it; the replay goes back to the build's folder.
class ResourceCopy {
public:
    ResourceCopy() = default;
    ~ResourceCopy() { setReplayResourceDir(""); }
    ResourceCopy(const ResourceCopy&) = delete;
    ResourceCopy& operator=(const ResourceCopy&) = delete;

    // The files a replay reads, copied from the build's folder, but for `left out`.
    void copyReplayFiles(const std::string& leftOut = "") {
        for (const std::string& file : replayResourceFiles()) {
            if (file == leftOut) continue;
            const std::filesystem::path to = folder_.path() / file;
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(kBuildResources / file, to);
        }
    }
    std::string path() const { return folder_.path().string(); }

private:
    TempFolder folder_{"replay-resources"};
};

struct FolderCase {
    std::string name;
    bool folderMade;
    std::string leftOut;      // a replay file missing from the copy
    std::string troubleTail;  // how the trouble ends, after the folder's name; empty: none
};

class ReplayResourceFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ReplayResourceFolders, SaysWhatTheFolderLacks) {
    const FolderCase& c = GetParam();
    ResourceCopy copy;
    std::string folder = copy.path();
    if (c.folderMade) {
        copy.copyReplayFiles(c.leftOut);
    } else {
        folder += "/missing";
    }
    const std::string trouble = replayResourceTrouble(folder);
    if (c.troubleTail.empty()) {
        EXPECT_EQ(trouble, "");
    } else {
        EXPECT_NE(trouble.find(folder), std::string::npos) << trouble;
        EXPECT_TRUE(trouble.ends_with(c.troubleTail)) << trouble;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ReplayResourceFolders,
    ::testing::Values(FolderCase{"a copy of the replay files", true, "", ""},
                      FolderCase{"no such folder", false, "", "missing"},
                      FolderCase{"the font left out", true, "fonts/arial.ttf", " has no fonts/arial.ttf"},
                      FolderCase{"the block image left out", true, "SQ100.png", " has no SQ100.png"},
                      FolderCase{"the burst image left out", true, "effect002.png", " has no effect002.png"}),
    [](const auto& info) { return caseName(info.param.name); });

TEST(ReplayResourceFolders, TheBuildsOwnFolderServesWhenNoneIsNamed) {
    EXPECT_EQ(replayResourceTrouble(""), "");
    EXPECT_EQ(replayResourceTrouble(kBuildResources.string()), "");
}

class ReplayFromACopy : public BoardHarness {};

// A game with moves, an undo and a speed change, replayed from the build's folder and
// then from a copy of only the files the replay names: the same board, score and time.
// From a copy whose blocks have another size the layout is another, and so is the replay.
TEST_F(ReplayFromACopy, ReplaysAsFromTheBuildsFolder) {
    startGame(11);
    moveTurn(1, 2);
    tapNode(board->speedButton);
    dropTurn();
    tapNode(board->undoButton);
    ASSERT_TRUE(settle());
    moveTurn(3, 1);
    while (!board->gameOver) dropTurn();
    const std::uint32_t seed = board->gameSeed;
    const std::string log = board->actionLog.bytes();

    const proof::ReplayRun fromBuild = proof::replayWithClock(seed, log, proof::ReplayClock::ToNextEnd);
    ASSERT_TRUE(fromBuild.result.ok) << fromBuild.result.refusal;
    ResourceCopy copy;
    copy.copyReplayFiles();
    setReplayResourceDir(copy.path());
    const proof::ReplayRun fromCopy = proof::replayWithClock(seed, log, proof::ReplayClock::ToNextEnd);
    EXPECT_TRUE(fromCopy.result.ok) << fromCopy.result.refusal;
    EXPECT_EQ(fromCopy.board, fromBuild.board);
    EXPECT_EQ(fromCopy.result.score, fromBuild.result.score);
    EXPECT_DOUBLE_EQ(fromCopy.result.playSeconds, fromBuild.result.playSeconds);

    // Blocks of another size: the layout is another, and the replay goes wrong.
    ResourceCopy resized;
    resized.copyReplayFiles("SQ100.png");
    std::filesystem::copy_file(kBuildResources / "Play.png", std::filesystem::path(resized.path()) / "SQ100.png");
    setReplayResourceDir(resized.path());
    const proof::ReplayRun fromResized = proof::replayWithClock(seed, log, proof::ReplayClock::ToNextEnd);
    EXPECT_TRUE(!fromResized.result.ok || fromResized.board != fromBuild.board ||
                fromResized.result.playSeconds != fromBuild.result.playSeconds)
        << fromResized.board;
}

}  // namespace
