// Reading a headless script from a file or standard input, refusing anything that is not
// a script: a folder, a device such as /dev/zero, a FIFO, or a file too large to be one.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace headless {

// Largest script read, in bytes; a longer one is refused before it is read whole.
inline constexpr std::size_t kMaxScriptBytes = 16u << 20;

// Reads the script named by `source`: "-" reads `standardInput`, anything else must be a
// regular file. False with what is wrong in `problem`.
bool readScriptFile(const std::string& source, std::istream& standardInput, std::string& text,
                    std::string& problem);

}  // namespace headless
