// Where the benches that start the game as a process find its binary: QUARVO_BINARY when
// set, else the build's quarvo beside (or one folder above) the bench itself.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

inline std::string quarvoBinary() {
    if (const char* given = std::getenv("QUARVO_BINARY")) return given;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "quarvo";
    for (const auto& dir : {self.parent_path(), self.parent_path().parent_path()})
        if (std::filesystem::exists(dir / "quarvo")) return (dir / "quarvo").string();
    return "quarvo";
}

}  // namespace bench
