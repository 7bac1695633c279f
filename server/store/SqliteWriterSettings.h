// How the store's writing connection runs SQLite, in one place: the store applies it,
// and the write floor (bench/) measures SQLite under the very same settings, so the
// floor moves with the store.
#pragma once

namespace ranking {

// In WAL mode, each commit is on the disk when it returns (synchronous = FULL).
//
// The page cache holds up to 64 MiB (a board of about 1.5 million players; SQLite's
// own default is 2 MiB): a raise of a random player then finds the player's page in
// memory instead of reading it from the file again (at a million players SQLite's own
// rate of raises rose by a quarter to a half). It grows only as pages are used, so a
// small board costs no more than before.
inline constexpr const char* kWriterPragmas = "PRAGMA synchronous = FULL; PRAGMA cache_size = -65536;";

}  // namespace ranking
