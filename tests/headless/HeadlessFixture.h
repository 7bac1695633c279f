// The headless tests' fixtures: a folder of the test's own, and in it the game started as
// `quarvo --headless` starts it, driven by script text; the tests read what the script
// lines did from the layer or from a dump, as a bug report would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/HeadlessMode.h"
#include "app/LaunchOptions.h"
#include "engine/engine.h"
#include "game/Settings.h"
#include "headless/Script.h"
#include "headless/ScriptRunner.h"
#include "support/TempFolder.h"

// A folder of the test's own, removed at the end.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogMuted(true);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    TempFolder folder_{"headless"};
    const std::filesystem::path& dir_ = folder_.path();
};

class HeadlessFixture : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        savedSettings_ = gameSettings();
    }
    void TearDown() override {
        if (engine::runtimeStarted()) headless::stopHeadlessGame();
        gameSettings() = savedSettings_;
        ScratchFolder::TearDown();
    }

    // Starts the game as the program does with --headless and these options (the address
    // overrides included), with the test's own preference file and the test resources.
    void start(app::LaunchOptions options) {
        options.headless = true;
        options.prefsFile = path("prefs.json");
        options.resourceDir = QUARVO_TEST_RESOURCE_DIR;
        app::applySettingOverrides(options);
        headless::startHeadlessGame(options);
    }

    // Runs script text; fails the test on a bad line.
    void play(const std::string& script) {
        std::vector<headless::ScriptCommand> commands;
        headless::ScriptError err;
        ASSERT_TRUE(headless::parseScript(script, commands, err)) << err.line << ": " << err.message;
        ASSERT_TRUE(runner_.run(commands, err)) << err.line << ": " << err.message;
    }

    // The script's `dump` into the test's folder, read back.
    nlohmann::json dump(const std::string& name = "state.json") {
        const std::string file = path(name);
        play("dump " + file + "\n");
        std::ifstream in(file);
        return nlohmann::json::parse(in, nullptr, false);
    }

    headless::ScriptRunner runner_;

private:
    GameSettings savedSettings_;
};
