// What a path turned out to be, in words for a message ("a folder", "a FIFO", ...),
// for the places that refuse anything but a regular file (the save, a script).
#pragma once

#include <sys/types.h>

namespace engine {

// The kind of file an `st_mode` describes, as a phrase with its article.
const char* fileKindName(mode_t mode);

}  // namespace engine
