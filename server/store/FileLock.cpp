/*
 * Takes an exclusive flock on a file without waiting and keeps the descriptor open in the returned
 * object, whose destructor closes it.
 */
#include "server/store/FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ranking {

std::unique_ptr<FileLock> FileLock::acquire(const std::string& path, std::string& error) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may overwrite errno.
        int reason = errno;
        ::close(fd);
        error = reason == EWOULDBLOCK ? "another ranking server already uses this database (it holds " + path + ")"
                                      : "cannot lock " + path + ": " + std::strerror(reason);
        return nullptr;
    }
    return std::make_unique<FileLock>(fd);
}

FileLock::~FileLock() { ::close(fd_); }  // closing the file releases the lock

}  // namespace ranking
