// Where the request log goes: standard error, or a file the operator names, written
// in whole lines from any thread and opened again on SIGHUP, so a log rotation
// (logrotate's postrotate) moves the old file away and the server starts a new one.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace ranking {

class LogFile {
public:
    // An empty path writes to standard error. Nothing, with the reason in `error`, when
    // the file cannot be opened for appending.
    static std::unique_ptr<LogFile> open(const std::string& path, std::string& error);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void write(const std::string& line);
    // Opens the file again by its name; false (and the old one still written) when it
    // cannot be. Standard error needs nothing.
    bool reopen(std::string& error);

    LogFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

private:
    std::mutex mutex_;
    std::string path_;
    int fd_;
};

}  // namespace ranking
