// A fixture for the SQLite store on its own: a database file in a temporary folder of
// the test's own, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "server/store/SqliteRankingStore.h"
#include "support/TempFolder.h"

class SqliteStoreFixture : public ::testing::Test {
protected:
    // Starts again without any database file.
    void emptyFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directories(dir_);
    }

    std::string path() const { return (dir_ / "ranking.db").string(); }

    std::unique_ptr<ranking::SqliteRankingStore> open(ranking::MicrosecondClock clock = ranking::systemMicroseconds) {
        std::string error;
        auto store = ranking::SqliteRankingStore::open(path(), error, std::move(clock));
        EXPECT_TRUE(store) << error;
        return store;
    }

private:
    TempFolder folder_{"store-test"};
    const std::filesystem::path& dir_ = folder_.path();
};
