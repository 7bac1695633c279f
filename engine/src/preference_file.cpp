// The store's file operations, each of which first makes sure it is looking at a
// regular file: a character device renamed aside, or a FIFO opened for reading, would
// damage the system or hang the game.
#include "preference_file.h"

#include "engine/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace engine::preffile {
namespace {

std::string asideName(const std::string& path, const char* suffix, int n) {
    std::string name = path + suffix;
    if (n > 0) name += "-" + std::to_string(n);
    return name;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes, syncs and closes; false (with the reason) on the first failure.
bool writeSyncClose(int fd, const std::string& text, std::string& problem) {
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written) problem = std::strerror(errno);
    if (::close(fd) != 0 && written) {
        written = false;
        problem = std::strerror(errno);
    }
    return written;
}

// Makes a finished rename survive a power cut as well.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file that did not exist before, never reached through a symbolic link.
int createNew(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

constexpr const char* kTemporaryTail = ".tmp-";

// A fresh temporary file next to `path`: whatever a crashed or parallel game left there
// under another name (a file, a folder, a symbolic link) is never opened.
int createTemporary(const std::string& path, std::string& name) {
    static std::minstd_rand picks(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[48];
        std::snprintf(tail, sizeof tail, "%s%ld-%08lx", kTemporaryTail, static_cast<long>(::getpid()),
                      static_cast<unsigned long>(picks()));
        name = path + tail;
        int fd = createNew(name);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string notAFileReason(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};  // nothing there yet, or the store says why later
    if (S_ISREG(info.st_mode)) return {};
    if (!S_ISLNK(info.st_mode)) return std::string("is ") + fileKindName(info.st_mode);
    if (::stat(path.c_str(), &info) != 0) return "is a symbolic link to nothing";
    if (S_ISREG(info.st_mode)) return {};
    return std::string("is a symbolic link to ") + fileKindName(info.st_mode);
}

std::string resolvedPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target.string();
}

FileState readRegularFile(const std::string& path, std::string& text, std::string& problem) {
    text.clear();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return FileState::Missing;
        problem = std::strerror(errno);
        return FileState::Bad;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = std::string("it is ") + fileKindName(info.st_mode);
        return FileState::NotAFile;
    }
    // O_NONBLOCK: should a FIFO have taken the file's place since the look, opening it
    // does not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileState::Missing;
        problem = std::strerror(errno);
        return errno == ELOOP ? FileState::NotAFile : FileState::Bad;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = "it is not a regular file";
        ::close(fd);
        return FileState::NotAFile;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            problem = std::strerror(errno);
            ::close(fd);
            return FileState::Bad;
        }
        if (text.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
            problem = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
            ::close(fd);
            return FileState::Bad;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return FileState::Good;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& problem) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string temp;
    int fd = createTemporary(path, temp);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    // The player may have opened the file to others, or closed it further: a save keeps that.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    bool written = writeSyncClose(fd, text, problem);
    if (written && std::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        problem = std::strerror(errno);
    }
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

// The process id in a temporary name of ours ("<file>.tmp-PID-XXXXXXXX"), or 0.
long temporaryOwner(const std::string& name, const std::string& file) {
    const std::string prefix = file + kTemporaryTail;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != 8) return 0;
    if (rest.find_first_not_of("0123456789") != dash) return 0;
    if (rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) return 0;
    if (dash > 9) return 0;
    return std::stol(rest.substr(0, dash));
}

int removeLeftoverTemporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    const std::string name = file.filename().string();
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const long owner = temporaryOwner(entry.path().filename().string(), name);
        if (owner <= 0 || owner == static_cast<long>(::getpid())) continue;
        // Only the remains of a game that is gone: a live one may be about to rename its file.
        if (::kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) continue;
        std::error_code kindError;
        if (!entry.is_regular_file(kindError) || entry.is_symlink(kindError)) continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

bool moveAside(const std::string& path, const char* suffix, std::string& kept, std::string& problem) {
    std::error_code ec;
    int n = 0;
    while (std::filesystem::exists(std::filesystem::symlink_status(asideName(path, suffix, n), ec))) ++n;
    kept = asideName(path, suffix, n);
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    return true;
}

bool keepCopy(const std::string& path, const char* suffix, const std::string& bytes, std::string& kept,
              std::string& problem) {
    for (int n = 0; n < 1000; ++n) {
        kept = asideName(path, suffix, n);
        int fd = createNew(kept);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            problem = std::strerror(errno);
            return false;
        }
        if (writeSyncClose(fd, bytes, problem)) return true;
        ::unlink(kept.c_str());
        return false;
    }
    problem = "no free name";
    return false;
}

}  // namespace engine::preffile
