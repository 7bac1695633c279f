// An advisory lock on a file, held for the lifetime of the object: one ranking server
// per database file, so its in-memory ranking can never fall behind the file.
#pragma once

#include <memory>
#include <string>

namespace ranking {

class FileLock {
public:
    // Takes the lock on `path` (created when missing) without waiting; nothing when
    // another process (or another lock in this one) holds it, with the reason in `error`.
    static std::unique_ptr<FileLock> acquire(const std::string& path, std::string& error);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    explicit FileLock(int fd) : fd_(fd) {}

private:
    int fd_;
};

}  // namespace ranking
