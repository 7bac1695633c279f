/*
 * Loads a whole script into memory from standard input or a regular file, with the same size cap
 * for both. The source "-" selects the stream; any other is opened as a path, checked and read
 * through its descriptor. Failures come back as false with a phrase in problem.
 */
#include "headless/ScriptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

#include "engine/file_kind.h"

namespace headless {
namespace {

// Shifting right by 20 turns bytes into whole MiB.
std::string tooLarge() { return "it is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB"; }

bool readStream(std::istream& in, std::string& text, std::string& problem) {
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet gcount still tells how
        // many bytes arrived, so they are appended before the loop tests the stream.
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes) {
            problem = tooLarge();
            return false;
        }
    }
    if (in.bad()) {
        problem = "standard input could not be read";
        return false;
    }
    return true;
}

bool readRegular(int fd, std::string& text, std::string& problem) {
    struct stat info {};
    // Asking the open descriptor, not the path, means the file checked is the one read.
    if (::fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = std::string("it is ") + engine::fileKindName(info.st_mode) + ", not a script file";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > kMaxScriptBytes) {
        problem = tooLarge();
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            problem = std::strerror(errno);
            return false;
        }
        // The file may grow while it is read: the cap holds all the same.
        if (text.size() + static_cast<std::size_t>(got) > kMaxScriptBytes) {
            problem = tooLarge();
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

bool readScriptFile(const std::string& source, std::istream& standardInput, std::string& text,
                    std::string& problem) {
    text.clear();
    if (source == "-") return readStream(standardInput, text, problem);
    // O_NONBLOCK: opening a FIFO does not wait for a writer before it is refused.
    int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    bool read = readRegular(fd, text, problem);
    ::close(fd);
    // A file that fails halfway leaves no partial script behind.
    if (!read) text.clear();
    return read;
}

}  // namespace headless
