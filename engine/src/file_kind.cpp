/*
 * Maps the type bits of a stat mode to a short English phrase.
 */
#include "engine/file_kind.h"

#include <sys/stat.h>

namespace engine {

const char* fileKindName(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    // A symbolic link's mode, as lstat gives it, ends up here too.
    return "not a regular file";
}

}  // namespace engine
