// The log folded aside: however the folder keeps up (folding often, seldom, or never),
// the log file stays within its bound while commits go on, and every committed row is
// in the file when it is opened again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/store/LogFolder.h"
#include "server/store/SqliteConnection.h"
#include "support/TempFolder.h"

namespace {

using ranking::LogFolder;
using ranking::LogFoldSizes;
using ranking::Query;
using ranking::SqliteConnection;

constexpr int kPageSize = 1024;
constexpr int kRows = 3000;
constexpr int kCommits = 1500;
constexpr int kRowsPerCommit = 12;

struct Folding {
    const char* why;
    LogFoldSizes sizes;
};

class LogFolding : public ::testing::TestWithParam<Folding> {
protected:
    std::string path() const { return (folder_.path() / "log.db").string(); }

    std::unique_ptr<SqliteConnection> connect() {
        std::string error;
        auto connection = SqliteConnection::open(path(), error);
        EXPECT_TRUE(connection) << error;
        return connection;
    }

    std::uintmax_t logBytes() const {
        std::error_code ec;
        auto size = std::filesystem::file_size(path() + "-wal", ec);
        return ec ? 0 : size;
    }

private:
    TempFolder folder_{"log-folder-test"};
};

TEST_P(LogFolding, TheLogStaysBoundedAndEveryCommitIsKept) {
    const LogFoldSizes sizes = GetParam().sizes;
    auto writer = connect();
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->execute("PRAGMA page_size = 1024; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                                " PRAGMA wal_autocheckpoint = 0;"
                                "CREATE TABLE rows (id INTEGER PRIMARY KEY, value INTEGER NOT NULL, pad TEXT);"));
    ASSERT_TRUE(writer->execute("BEGIN"));
    for (int id = 0; id < kRows; ++id) {
        Query insert(writer->statement("INSERT INTO rows VALUES (?1, 0, zeroblob(120))"));
        ASSERT_TRUE(insert.bind(1, std::int64_t{id}).run());
    }
    ASSERT_TRUE(writer->execute("COMMIT"));

    std::uintmax_t largestLog = 0;
    {
        auto folderConnection = connect();
        ASSERT_TRUE(folderConnection);
        LogFolder folder(std::move(folderConnection), sizes);
        folder.watch(*writer);
        for (int commit = 1; commit <= kCommits; ++commit) {
            ASSERT_TRUE(writer->execute("BEGIN"));
            for (int n = 0; n < kRowsPerCommit; ++n) {
                // Scattered rows, so each commit writes pages all over the table.
                std::int64_t id = (static_cast<std::int64_t>(commit) * 7919 + n * 613) % kRows;
                Query raise(writer->statement("UPDATE rows SET value = value + 1 WHERE id = ?1"));
                ASSERT_TRUE(raise.bind(1, id).run());
            }
            ASSERT_TRUE(writer->execute("COMMIT"));
            largestLog = std::max(largestLog, logBytes());
        }
    }
    // Each frame is a page and its 24-byte header; a commit adds at most a few hundred.
    const std::uintmax_t frame = kPageSize + 24;
    EXPECT_LE(largestLog, static_cast<std::uintmax_t>(sizes.mostFrames + 400) * frame)
        << "the log grew past its bound";
    writer.reset();

    auto reopened = connect();
    ASSERT_TRUE(reopened);
    Query total(reopened->statement("SELECT sum(value) FROM rows"));
    ASSERT_TRUE(total.nextRow());
    EXPECT_EQ(total.integerColumn(0), std::int64_t{kCommits} * kRowsPerCommit);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LogFolding,
    ::testing::Values(Folding{"FoldedAsideOften", {64, 512, 1024, 16}},
                      Folding{"FoldedAsideSeldom", {400, 600, 1200, 64}},
                      // The folder is never asked: the writer's own fold at the most keeps the bound.
                      Folding{"OnlyTheWritersFold", {1 << 30, 1 << 29, 800, 0}}),
    [](const ::testing::TestParamInfo<Folding>& info) { return std::string(info.param.why); });

}  // namespace
