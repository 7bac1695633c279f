// `quarvo_server admin backup FILE` while players keep writing: the copy is a sound
// database holding every write the server had answered before the backup began.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/RankingServerFixture.h"
#include "tests/server/admin/AdminCommandRun.h"

namespace {

// Copies a live server's database with the admin backup command and opens the copy with SQLite
// directly, without the server. Player threads note each answered write in a Ledger; the snapshot
// taken before the backup is the least the copy must hold, while later writes may or may not be in
// it. A server is then started on the copy. The other test goes through targets a backup must
// refuse and checks that the live data and the first copy stay whole.
class BackupTest : public RankingServerTest {
protected:
    CommandRun admin(std::vector<std::string> words) {
        words.insert(words.begin(), {"admin", "--admin-address", "127.0.0.1:" + std::to_string(server_.adminPort())});
        return runServerCommand(words);
    }
};

// The answered writes: every name the server registered, with the best it confirmed.
class Ledger {
public:
    void answered(const std::string& name, long long score) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A new name starts at 0 here, so a registration without a score is recorded as 0. Taking
        // the larger value keeps a lower score from pulling the best down.
        long long& best = best_[name];
        best = std::max(best, score);
    }
    // The copy is made under the lock, so the caller can walk through it while the players go on
    // writing.
    std::map<std::string, long long> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return best_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, long long> best_;
};

struct Copy {
    std::string integrity;
    std::map<std::string, long long> scores;
};

Copy readCopy(const std::string& path) {
    Copy copy;
    sqlite3* db = nullptr;
    // Read-only, so a missing file is an error and is not created, and the check cannot alter the
    // copy.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when the open fails, and it has to be closed as well;
        // closing null does nothing.
        sqlite3_close(db);
        return copy;
    }
    sqlite3_stmt* check = nullptr;
    // A sound database gives the single row ok, so the first row is enough. If the file cannot be
    // read, integrity stays empty and fails the comparison with ok.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
        copy.integrity = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    // Finalizing null is harmless, so a failed prepare needs no branch. Both statements must be
    // finalized before the close, which would otherwise report the database as busy.
    sqlite3_finalize(check);
    sqlite3_stmt* rows = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, score FROM players", -1, &rows, nullptr) == SQLITE_OK) {
        while (sqlite3_step(rows) == SQLITE_ROW) {
            copy.scores[reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))] = sqlite3_column_int64(rows, 1);
        }
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return copy;
}

TEST_F(BackupTest, ACopyMadeUnderWriteLoadHoldsEveryAnsweredWrite) {
    startServer({"--quiet"});
    Ledger ledger;
    std::atomic<bool> stop{false};
    std::vector<std::thread> players;
    constexpr int kPlayers = 4;
    constexpr int kGamesEach = 300;
    for (int p = 0; p < kPlayers; ++p) {
        // p is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives the threads, which are joined below.
        players.emplace_back([&, p] {
            for (int game = 0; game < kGamesEach && !stop; ++game) {
                // Player and game are both in the name, as in bk2x17, so no two threads write the
                // same one.
                std::string name = "bk" + std::to_string(p) + "x" + std::to_string(game);
                if (nameCheck(name).body != "success") continue;
                // Noted only once the reply is in: a write still under way is not owed to the
                // copy.
                ledger.answered(name, 0);
                long long score = 2 * (game + 1);
                if (upload(name, score).body == "ok") ledger.answered(name, score);
            }
        });
    }
    // Some writes in, many still coming while the copy is made.
    for (int wait = 0; wait < 1000 && ledger.snapshot().size() < 40; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This snapshot must come before the command, and the next one after it but before stop. Only
    // then does growth between the two show writes during the backup.
    const std::map<std::string, long long> before = ledger.snapshot();
    const std::string copyPath = (dir() / "copy.db").string();
    CommandRun backup = admin({"backup", copyPath});
    const std::map<std::string, long long> during = ledger.snapshot();
    stop = true;
    // Joined before the first ASSERT, since returning early with a running thread in the vector
    // would end the whole program.
    for (auto& player : players) player.join();

    ASSERT_EQ(backup.status, 0) << backup.output;
    EXPECT_EQ(backup.output, "backed up to " + copyPath + "\n");
    EXPECT_GT(during.size(), before.size()) << "the players should have kept writing during the backup";
    Copy copy = readCopy(copyPath);
    EXPECT_EQ(copy.integrity, "ok");
    for (const auto& [name, best] : before) {
        auto kept = copy.scores.find(name);
        ASSERT_NE(kept, copy.scores.end()) << name << " was answered before the backup began";
        // At least, not equal: a higher score may have come in between the snapshot and the copy.
        EXPECT_GE(kept->second, best) << name;
    }

    // A restore is a server started on the copy.
    server_.stop(SIGTERM);
    ASSERT_TRUE(server_.start({"--database", copyPath}, (dir() / "restored.log").string()));
    const auto& [someone, score] = *before.rbegin();
    EXPECT_NE(standings(someone).rank, "0") << someone << " " << score;
}

TEST_F(BackupTest, ABackupNeverOverwritesAFile) {
    startServer();
    addPlayer("kim1", 900);
    struct Case {
        std::string target;
        int status;
        std::string says;
    };
    // The second case creates first.db and the third is refused because of it, so their order
    // matters.
    const std::vector<Case> cases = {
        {databasePath(), 1, " exists; a backup never overwrites a file, name a new one"},
        {(dir() / "first.db").string(), 0, "backed up to "},
        {(dir() / "first.db").string(), 1, " exists; a backup never overwrites a file, name a new one"},
        {(dir() / "no-such-folder" / "copy.db").string(), 1, "No such file or directory"},
    };
    for (const auto& c : cases) {
        CommandRun run = admin({"backup", c.target});
        EXPECT_EQ(run.status, c.status) << c.target << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.target << ": " << run.output;
    }
    EXPECT_EQ(standings("kim1").rank, "1") << "the live database must be untouched";
    EXPECT_EQ(readCopy((dir() / "first.db").string()).scores.at("kim1"), 900);
}

}  // namespace
