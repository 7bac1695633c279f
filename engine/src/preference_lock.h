// One writer at a time on a store file: an exclusive flock on "<file>.lock" beside it,
// held from the read of the file to the rename of its replacement, so two games on one
// file always merge with each other's last save and never over it.
#pragma once

#include <string>

namespace engine::preffile {

class WriteLock {
public:
    // Waits (a few seconds at most) for the lock beside `path`; see held().
    explicit WriteLock(const std::string& path);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    // False when another game kept the lock too long; `problem` says so. A lock file
    // that cannot be made (a read-only folder) leaves the save to fail on its own
    // terms, so that counts as held.
    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    bool held_ = false;
    std::string problem_;
};

// The name of the lock file of `path`.
std::string lockFileOf(const std::string& path);

}  // namespace engine::preffile
