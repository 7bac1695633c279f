// A consistent copy of a live SQLite database, made through SQLite's online backup
// while the server keeps writing: the copy holds exactly the commits made before it
// began (one read transaction, which in WAL mode never holds a writer up).
#pragma once

#include <optional>
#include <string>

namespace ranking {

// Copies the database at `source` to the new file `target`; nothing on success, else why
// not. An existing `target` is never overwritten (it could be the live file itself), and
// a copy that failed half-way is removed.
std::optional<std::string> backupSqliteFile(const std::string& source, const std::string& target);

}  // namespace ranking
