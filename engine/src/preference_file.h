// The file under the preference store: only ever a regular file is read, kept aside or
// replaced. Devices, FIFOs, sockets and folders are left exactly as they are, and no
// call here can block on one.
#pragma once

#include <cstddef>
#include <string>

namespace engine::preffile {

// Largest store file read; anything bigger is not a store this game wrote.
inline constexpr std::size_t kMaxFileBytes = 16u << 20;

// What was found where the store should be.
enum class FileState { Missing, Good, Bad, NotAFile };

// Why `path` cannot hold the store ("is a FIFO", ...); empty when it is a regular file,
// a symbolic link to one, or nothing yet.
std::string notAFileReason(const std::string& path);

// Where the bytes really live: the target of a symbolic link to a regular file, else
// `path` itself.
std::string resolvedPath(const std::string& path);

// Reads the whole regular file at `path`. Missing when there is none, NotAFile when
// something else is there, Bad when it cannot be read (with `problem` saying why).
FileState readRegularFile(const std::string& path, std::string& text, std::string& problem);

// Replaces `path` with `text` through a fresh temporary file in the same folder
// (synced, then renamed over it), with the old file's permission bits. The temporary
// file never survives a failure.
bool replaceFile(const std::string& path, const std::string& text, std::string& problem);

// Removes the temporary files of saves into `path` by processes that are gone (a game
// killed between writing and renaming); returns how many.
int removeLeftoverTemporaries(const std::string& path);

// Renames `path` to the first free "<path><suffix>", "<path><suffix>-1", ... name.
bool moveAside(const std::string& path, const char* suffix, std::string& kept, std::string& problem);

// Writes `bytes` into a new file named as for moveAside, leaving `path` in place.
bool keepCopy(const std::string& path, const char* suffix, const std::string& bytes, std::string& kept,
              std::string& problem);

}  // namespace engine::preffile
