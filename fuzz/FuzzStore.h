// The ranking store of a server fuzz target: one SQLite file for the whole run, in
// memory when the machine has /dev/shm (its writes sync), removed with its side files at
// exit, after it was closed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzCheck.h"
#include "server/store/SqliteRankingStore.h"

namespace fuzzstore {

inline std::filesystem::path& storeFile() {
    static std::filesystem::path file;
    return file;
}

inline void removeStore() {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", ".lock"})
        std::filesystem::remove(storeFile().string() + suffix, ignored);
}

// The run's store, opened on the first call in a file named after `stem` and this process.
inline ranking::SqliteRankingStore& runStore(const std::string& stem) {
    static std::unique_ptr<ranking::SqliteRankingStore> store = [&stem] {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
        storeFile() = base / (stem + "-" + std::to_string(::getpid()) + ".db");
        removeStore();
        // Registered after the file name was made and before the store, so it runs after
        // the store has closed and before the name is gone.
        std::atexit(removeStore);
        std::string error;
        auto opened = ranking::SqliteRankingStore::open(storeFile().string(), error);
        FUZZ_CHECK(opened != nullptr);
        return opened;
    }();
    return *store;
}

}  // namespace fuzzstore
