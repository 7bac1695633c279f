#include "preference_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace engine::preffile {
namespace {
// A save holds the lock for one read, one small write and two syncs; a game that
// holds it far longer is stopped or hung, and must not freeze this one.
constexpr auto kLongestWait = std::chrono::seconds(3);
constexpr auto kRetryEvery = std::chrono::milliseconds(5);
}  // namespace

std::string lockFileOf(const std::string& path) { return path + ".lock"; }

WriteLock::WriteLock(const std::string& path) {
    fd_ = ::open(lockFileOf(path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        held_ = true;
        return;
    }
    const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            held_ = true;  // a file system without locks: save as before
            return;
        }
        if (std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(kRetryEvery);
    }
    problem_ = "another game kept " + lockFileOf(path) + " locked for more than 3 seconds";
}

WriteLock::~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
}

}  // namespace engine::preffile
