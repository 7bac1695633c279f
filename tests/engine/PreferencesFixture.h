// A scratch folder with one store file in it, and what a test reads back from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "support/TempFolder.h"

class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = (dir_ / "preferences.json").string();
        engine::setLogMuted(true);
        engine::clearLog();
    }

    void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<engine::LogLine> engineLines() const {
        std::vector<engine::LogLine> lines;
        for (const auto& line : engine::logLines())
            if (line.tag == "engine") lines.push_back(line);
        return lines;
    }
    // Every file in the folder other than the store itself and its lock file.
    std::vector<std::string> otherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != "preferences.json" && name != "preferences.json.lock") names.push_back(name);
        }
        return names;
    }

    TempFolder folder_{"prefs"};
    const std::filesystem::path& dir_ = folder_.path();
    std::string file_;
};
