/*
 * Copies a database in three stages: reserve the target name with an empty file, open both ends,
 * then copy every page. Each helper returns nothing on success or the reason for failure, and the
 * first failure skips the remaining stages and leads to the cleanup.
 */
#include "server/store/SqliteBackup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "server/store/SqliteConnection.h"

namespace ranking {

namespace {

using Database = std::unique_ptr<sqlite3, SqliteCloser>;

std::optional<std::string> openDatabase(const std::string& path, int flags, Database& database) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite can hand back a handle even when opening failed. Owning it first means it gets
    // closed, and it stays alive here for its error message.
    database.reset(raw);
    if (rc == SQLITE_OK) return std::nullopt;
    return path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
}

// Claims the name: made here, empty, or refused when anything already has it.
std::optional<std::string> claimNewFile(const std::string& target) {
    // O_EXCL makes the check and the creation one step, so no other process can slip a file in
    // between.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return target + " exists; a backup never overwrites a file, name a new one";
        return target + ": " + std::strerror(errno);
    }
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> copyAll(sqlite3* from, sqlite3* to) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) return std::string("cannot start the backup: ") + sqlite3_errmsg(to);
    // All pages in one step: one read transaction, so one consistent moment.
    int rc = sqlite3_backup_step(backup, -1);
    // Finishing releases the backup in every case, so it comes before the checks. A busy or locked
    // step shows only in rc, which is why both codes are examined.
    int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return std::string("the backup failed: ") + sqlite3_errstr(rc);
    if (finished != SQLITE_OK) return std::string("the backup failed: ") + sqlite3_errmsg(to);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> backupSqliteFile(const std::string& source, const std::string& target) {
    if (auto refused = claimNewFile(target)) return refused;
    Database from;
    Database to;
    std::optional<std::string> failed = openDatabase(source, SQLITE_OPEN_READONLY, from);
    // Without the create flag, this opens the claimed file or fails. SQLite accepts an empty file
    // as an empty database.
    if (!failed) failed = openDatabase(target, SQLITE_OPEN_READWRITE, to);
    if (!failed) {
        sqlite3_busy_timeout(from.get(), 5000);
        failed = copyAll(from.get(), to.get());
    }
    // Closed before a failed copy is removed. A refused claim returned earlier, so the file
    // removed is the one made here.
    to.reset();
    if (failed) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    return failed;
}

}  // namespace ranking
