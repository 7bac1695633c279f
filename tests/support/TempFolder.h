// A folder of one test's own under the system's temporary folder: made empty when the
// object is made, removed with everything in it when the object goes, whether the test
// passed or not. Named quarvo-<purpose>-<process id>-<count>, so test programs running
// side by side and the cases of one program never share a folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
public:
    explicit TempFolder(const std::string& purpose)
        : path_(std::filesystem::temp_directory_path() /
                ("quarvo-" + purpose + "-" + std::to_string(::getpid()) + "-" + std::to_string(nextCount()))) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file or folder inside, as text.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    static int nextCount() {
        static int count = 0;
        return count++;
    }

    std::filesystem::path path_;
};
