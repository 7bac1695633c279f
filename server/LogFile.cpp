#include "server/LogFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ranking {

namespace {

int openForAppending(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) error = "cannot open the log file " + path + ": " + std::strerror(errno);
    return fd;
}

}  // namespace

std::unique_ptr<LogFile> LogFile::open(const std::string& path, std::string& error) {
    if (path.empty()) return std::make_unique<LogFile>(path, STDERR_FILENO);
    int fd = openForAppending(path, error);
    if (fd < 0) return nullptr;
    return std::make_unique<LogFile>(path, fd);
}

LogFile::~LogFile() {
    if (fd_ != STDERR_FILENO) ::close(fd_);
}

// One write per line: lines from many threads never interleave, and a line is in the
// file (for a shipper that follows it) as soon as it is written.
void LogFile::write(const std::string& line) {
    std::string whole = line + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t written = 0;
    while (written < whole.size()) {
        ssize_t n = ::write(fd_, whole.data() + written, whole.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a full disk loses log lines, never requests
        written += static_cast<std::size_t>(n);
    }
}

bool LogFile::reopen(std::string& error) {
    if (path_.empty()) return true;
    int fd = openForAppending(path_, error);
    if (fd < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    ::close(fd_);
    fd_ = fd;
    return true;
}

}  // namespace ranking
