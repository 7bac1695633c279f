// How the store's writing connection runs SQLite, in one place: the store applies it,
// and the write floor (bench/) measures SQLite under the very same settings, so the
// floor moves with the store.
#pragma once

#include "server/store/LogFolder.h"

namespace ranking {

// A file the server makes is laid out in pages of 1 KiB (SQLite's own default is 4 KiB).
// A raise changes one row of a few dozen bytes, but its commit writes the whole page the
// row sits on to the log and syncs it; a batch of raises of scattered players touches
// one page each. Smaller pages write a quarter of the bytes per commit: a commit of 30
// raises fell from about 0.30 to 0.22 ms on a board of 10,000 players. The size is fixed
// when the file is made, so this only reaches new files; an older file keeps its pages.
// It must come before the file's first write (the switch to WAL writes the header).
inline constexpr const char* kNewFilePragmas = "PRAGMA page_size = 1024;";

// How long the log grows before it is folded back into the file (LogFolder.h). The
// folder folds on a thread of its own each time 4 MiB of log are not in the file yet;
// once the log holds 16 MiB the writer folds the little left after a commit, so the log
// starts over; at 32 MiB it folds whatever is left. Each fold writes every page the log
// holds into the file and syncs it; on a large board the raises are scattered and few
// pages repeat, so folding seldom costs far less per commit than SQLite's own fold
// every 1,000 pages (on a million players, raises in batches of 30 ran 44k/s with it,
// 58-64k/s folding every 16 MiB), and folding aside keeps a fold's tens of
// milliseconds out of the commits. The log file stays at about 16-32 MiB on disk.
inline constexpr long long kLogBytesFoldedAside = 4LL << 20;
inline constexpr long long kLogBytesBeforeStartingOver = 16LL << 20;
inline constexpr long long kLogBytesAtMost = 32LL << 20;
inline constexpr long long kLogBytesFewLeft = 256LL << 10;

// The sizes above in frames of the file's own page size (PRAGMA page_size).
inline LogFoldSizes logFoldSizes(long long pageSize) {
    long long page = pageSize > 0 ? pageSize : 4096;
    return {static_cast<int>(kLogBytesFoldedAside / page), static_cast<int>(kLogBytesBeforeStartingOver / page),
            static_cast<int>(kLogBytesAtMost / page), static_cast<int>(kLogBytesFewLeft / page)};
}

// In WAL mode, each commit is on the disk when it returns (synchronous = FULL).
//
// The page cache holds up to 64 MiB (a board of about 1.5 million players; SQLite's
// own default is 2 MiB): a raise of a random player then finds the player's page in
// memory instead of reading it from the file again (at a million players SQLite's own
// rate of raises rose by a quarter to a half). It grows only as pages are used, so a
// small board costs no more than before.
//
// SQLite's own fold after a commit is off: the store folds aside (above), and the write
// floor folds nothing while it measures, SQLite's commits at their cheapest.
inline constexpr const char* kWriterPragmas =
    "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536; PRAGMA wal_autocheckpoint = 0;";

}  // namespace ranking
