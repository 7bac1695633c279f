// How the store's writing connection runs SQLite, in one place: the store applies it,
// and the write floor (bench/) measures SQLite under the very same settings, so the
// floor moves with the store.
#pragma once

#include <string>

namespace ranking {

// A file the server makes is laid out in pages of 1 KiB (SQLite's own default is 4 KiB).
// A raise changes one row of a few dozen bytes, but its commit writes the whole page the
// row sits on to the log and syncs it; a batch of raises of scattered players touches
// one page each. Smaller pages write a quarter of the bytes per commit: a commit of 30
// raises fell from about 0.30 to 0.22 ms on a board of 10,000 players. The size is fixed
// when the file is made, so this only reaches new files; an older file keeps its pages.
// It must come before the file's first write (the switch to WAL writes the header).
inline constexpr int kNewFilePageSize = 1024;
inline constexpr const char* kNewFilePragmas = "PRAGMA page_size = 1024;";

// The log is folded back into the file (a checkpoint, on the committing connection)
// once it holds about 16 MiB of pages, instead of SQLite's 1,000 pages. Each fold writes
// every page the log holds into the file and syncs it; on a large board the raises are
// scattered and few pages repeat, so folding rarely costs far less per commit (on a
// million players, raises in batches of 30 ran 66-70k/s with a fold every 8 MiB and
// 75-84k/s every 16 MiB). The log file stays at about this size on disk.
inline constexpr long long kLogBytesBeforeCheckpoint = 16LL << 20;

// In WAL mode, each commit is on the disk when it returns (synchronous = FULL).
//
// The page cache holds up to 64 MiB (a board of about 1.5 million players; SQLite's
// own default is 2 MiB): a raise of a random player then finds the player's page in
// memory instead of reading it from the file again (at a million players SQLite's own
// rate of raises rose by a quarter to a half). It grows only as pages are used, so a
// small board costs no more than before.
//
// `pageSize` is the file's own (PRAGMA page_size), which sets how many pages make the
// log's 16 MiB.
inline std::string writerPragmas(long long pageSize) {
    long long pages = pageSize > 0 ? kLogBytesBeforeCheckpoint / pageSize : 1000;
    return "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536; PRAGMA wal_autocheckpoint = " +
           std::to_string(pages) + ";";
}

}  // namespace ranking
