// The headless script reader: what each line becomes, and the line number and message
// of the first bad one. A bad script makes the headless run exit with code 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "HeadlessFixture.h"
#include "app/HeadlessMode.h"
#include "engine/log.h"
#include "headless/Script.h"
#include "headless/ScriptFile.h"
#include "support/TempFolder.h"

namespace platformtest {
namespace {

using headless::CommandKind;

// The script mixes the forms a line may take: blank, comment only, indented, with a comment after
// the command, with a tab as separator and with a space at the end. Its twelve lines give ten
// commands.
TEST(ScriptReader, ReadsEveryCommand) {
    const std::string text =
        "# a tour of the title\n"
        "\n"
        "down 2 10.5 20\n"
        "move 2 11 -3   # a finger may leave the screen\n"
        "up 2 12 30\n"
        "cancel 0 1 2\n"
        "  tap 320 683\n"
        "key back\n"
        "wait 0.5\n"
        "settle\n"
        "dump out/state one.json\n"
        "shot\tframe.png \n";
    std::vector<headless::ScriptCommand> commands;
    headless::ScriptError err;
    ASSERT_TRUE(headless::parseScript(text, commands, err)) << err.line << ": " << err.message;
    // An ASSERT, because the loop below indexes both lists by the same position.
    ASSERT_EQ(commands.size(), 10u);

    struct Expected {
        CommandKind kind;
        int line, touchId;
        float x, y, seconds;
        const char* file;
    };
    const Expected expected[] = {
        {CommandKind::Down, 3, 2, 10.5f, 20, 0, ""},  {CommandKind::Move, 4, 2, 11, -3, 0, ""},
        {CommandKind::Up, 5, 2, 12, 30, 0, ""},       {CommandKind::Cancel, 6, 0, 1, 2, 0, ""},
        {CommandKind::Tap, 7, 0, 320, 683, 0, ""},    {CommandKind::Key, 8, 0, 0, 0, 0, ""},
        {CommandKind::Wait, 9, 0, 0, 0, 0.5f, ""},    {CommandKind::Settle, 10, 0, 0, 0, 0, ""},
        {CommandKind::Dump, 11, 0, 0, 0, 0, "out/state one.json"},
        {CommandKind::Shot, 12, 0, 0, 0, 0, "frame.png"},
    };
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& c = commands[i];
        const auto& e = expected[i];
        SCOPED_TRACE("command " + std::to_string(i));
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.line, e.line);
        EXPECT_EQ(c.touchId, e.touchId);
        EXPECT_FLOAT_EQ(c.x, e.x);
        EXPECT_FLOAT_EQ(c.y, e.y);
        EXPECT_FLOAT_EQ(c.seconds, e.seconds);
        EXPECT_EQ(c.file, e.file);
    }
}

TEST(ScriptReader, StopsAtTheFirstBadLineWithItsNumber) {
    struct Case {
        // A std::string rather than a char pointer, since the last case has a NUL inside. It is
        // built with its length, 16, because the constructor without one would stop at the NUL.
        std::string script;
        int line;
        const char* messagePart;
    };
    const Case cases[] = {
        {"jump 1 2\n", 1, "unknown command 'jump'"},
        {"wait 1\nwait\n", 2, "wait SECONDS"},
        {"wait 1\n\n# fine\nwait soon\n", 4, "'soon' is not a number"},
        {"wait -1\n", 1, "from 0 to"},
        {"wait 99999\n", 1, "from 0 to"},
        {"wait nan\n", 1, "not a number"},
        {"tap 1\n", 1, "tap X Y"},
        {"tap 1 2 3\n", 1, "tap X Y"},
        {"tap 1e9 2\n", 1, "out of range"},
        {"tap inf 2\n", 1, "not a number"},
        {"tap 1x 2\n", 1, "'1x' is not a number"},
        {"down -1 2 3\n", 1, "touch id"},
        {"down 1.5 2 3\n", 1, "touch id"},
        {"down 99999999999 2 3\n", 1, "touch id"},
        {"move 1 2\n", 1, "move ID X Y"},
        {"key home\n", 1, "unknown key 'home'"},
        {"key\n", 1, "key NAME"},
        {"key a b\n", 1, "key NAME"},
        {"key A\n", 1, "unknown key 'A'"},
        {"key other\n", 1, "unknown key 'other'"},
        {"key enter\n", 1, "unknown key 'enter'"},
        {"text\n", 1, "text STRING"},
        {"settle\ntext   \t\n", 2, "text STRING"},
        {"settle now\n", 1, "settle"},
        {"dump\n", 1, "dump FILE"},
        {"shot   # no file\n", 1, "shot FILE"},
        {"settle\r\nsettle\r\nbogus\r\n", 3, "unknown command"},
        {std::string("wait 1\nwait 1\0 2\n", 16), 2, "NUL"},
    };
    for (const Case& c : cases) {
        std::vector<headless::ScriptCommand> commands;
        headless::ScriptError err;
        EXPECT_FALSE(headless::parseScript(c.script, commands, err)) << c.script;
        // The number is that of the line in the text, not of the command among those read.
        EXPECT_EQ(err.line, c.line) << c.script;
        EXPECT_NE(err.message.find(c.messagePart), std::string::npos) << c.script << " -> " << err.message;
    }
}

TEST(ScriptReader, ReadsKeysByNameAndTypedTextAsItStands) {
    // After the word "text" the rest of the line is typed as it stands, so "#" starts no comment
    // there, though it does after "key back". Only the spaces before the text and the line ending
    // are dropped: the last line gives "!@#$ # typed too".
    const std::string text =
        "key a\nkey 1\nkey space\nkey return\nkey backspace\nkey back   # Escape\n"
        "text Kim#1[x]\n"
        "  text  !@#$ # typed too\r\n";
    std::vector<headless::ScriptCommand> commands;
    headless::ScriptError err;
    ASSERT_TRUE(headless::parseScript(text, commands, err)) << err.line << ": " << err.message;
    ASSERT_EQ(commands.size(), 8u);
    // In the order of the script's key lines, so position i is command i on line i + 1. The two
    // text commands follow at 6 and 7.
    const engine::KeyCode keys[] = {engine::KeyCode::A,      engine::KeyCode::Digit1,    engine::KeyCode::Space,
                                    engine::KeyCode::Return, engine::KeyCode::Backspace, engine::KeyCode::Back};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(commands[i].kind, CommandKind::Key) << i;
        EXPECT_EQ(commands[i].key, keys[i]) << i;
        EXPECT_EQ(commands[i].line, static_cast<int>(i) + 1);
    }
    EXPECT_EQ(commands[6].kind, CommandKind::Text);
    EXPECT_EQ(commands[6].text, "Kim#1[x]");
    EXPECT_EQ(commands[7].kind, CommandKind::Text);
    EXPECT_EQ(commands[7].text, "!@#$ # typed too");
    EXPECT_EQ(commands[7].line, 8);
}

TEST(ScriptReader, BlankAndCommentOnlyScriptsHaveNoCommands) {
    const char* scripts[] = {"", "\n\n", "# only a comment\n   # another\n", "\t \r\n"};
    for (const char* script : scripts) {
        std::vector<headless::ScriptCommand> commands;
        headless::ScriptError err;
        // A script with nothing to do is a good one: the reader returns true and leaves the list
        // empty.
        EXPECT_TRUE(headless::parseScript(script, commands, err)) << script;
        EXPECT_TRUE(commands.empty());
    }
}

TEST(HeadlessRun, ABadScriptLineExitsWithCodeTwoAndNamesTheLine) {
    engine::setLogMuted(true);
    const TempFolder folder("script");
    const std::filesystem::path& dir = folder.path();
    std::string script = (dir / "bad.txt").string();
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the run opens it.
    std::ofstream(script) << "wait 0.1\n# fine so far\ntap 320\n";

    app::LaunchOptions options;
    options.headless = true;
    options.script = script;
    // Keeps the run's save inside the test's folder, away from a player's own.
    options.prefsFile = (dir / "prefs.json").string();
    std::ostringstream err;
    EXPECT_EQ(headless::runHeadless(options, err), headless::kExitBadScript);
    EXPECT_NE(err.str().find("bad.txt:3:"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("tap X Y"), std::string::npos) << err.str();

    options.script = (dir / "missing.txt").string();
    std::ostringstream missing;
    // A script that cannot be opened ends with the same code as one with a bad line.
    EXPECT_EQ(headless::runHeadless(options, missing), headless::kExitBadScript);
    EXPECT_NE(missing.str().find("cannot read"), std::string::npos);

    std::ofstream(script) << "wait 0.1\ndump " << (dir / "no" / "such" / "dir.json").string() << "\n";
    options.script = script;
    std::ostringstream unwritable;
    EXPECT_EQ(headless::runHeadless(options, unwritable), headless::kExitBadScript);
    EXPECT_NE(unwritable.str().find(":2:"), std::string::npos) << unwritable.str();

    std::error_code ec;
    // With an error_code, remove_all reports a failure through it instead of throwing, so a failed
    // clean-up does not fail the test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
// Something given as --script, made in the test's folder; the path it is at.
struct OddScript {
    const char* name;
    // Takes the test's folder and returns the path to pass as --script, which may lie outside that
    // folder, as /dev/zero does.
    std::function<std::string(const std::string& folder)> make;
    const char* message;  // part of what the run says
};

using HeadlessScriptFile = ScratchFolder;

// Reading any of these first and judging later would not do: /dev/zero has no end, and a plain
// open of a FIFO for reading waits for a writer that never comes here. So a run that looked too
// late could hang instead of failing.
TEST_F(HeadlessScriptFile, WhatIsNotAReadableScriptEndsTheRunWithCodeTwoBeforeItIsRead) {
    const std::vector<OddScript> cases = {
        {"folder", [](const std::string& d) { return d; }, "it is a folder"},
        {"endless device", [](const std::string&) { return std::string("/dev/zero"); }, "it is a character device"},
        {"fifo",
         [](const std::string& d) {
             std::string fifo = d + "/script.fifo";
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         "it is a FIFO"},
        {"file over the cap",
         [](const std::string& d) {
             std::string big = d + "/big.txt";
             // The file starts as a good script and is then stretched to one byte over the cap, so
             // only its size can be the reason for refusing it.
             std::ofstream(big) << "wait 0.1\n";
             std::filesystem::resize_file(big, headless::kMaxScriptBytes + 1);  // sparse, cheap
             return big;
         },
         "larger than 16 MiB"},
        {"missing", [](const std::string& d) { return d + "/missing.txt"; }, "No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::LaunchOptions options;
        options.headless = true;
        options.script = c.make(dir_.string());
        options.prefsFile = path("prefs.json");
        std::ostringstream err;
        // Each case must give the shared code, the common "cannot read the script" and its own
        // reason, so one refusal cannot pass for another.
        EXPECT_EQ(headless::runHeadless(options, err), headless::kExitBadScript);
        EXPECT_NE(err.str().find("cannot read the script"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // The cases share one folder and one save path, so a save left by any of them would show
        // in this check from then on.
        EXPECT_FALSE(std::filesystem::exists(options.prefsFile)) << "the game never started";
    }
}

// For "-" the text comes from the stream passed in, which lets a string stand in for the real
// standard input.
TEST(ScriptFile, StandardInputIsReadUpToTheSameCap) {
    struct Case {
        const char* name;
        std::string input;
        bool accepted;
    };
    // The cap itself is allowed and one byte more is not. The long inputs are all "#", but this
    // function only reads the text, so nothing here is parsed.
    const std::vector<Case> cases = {
        {"a script", "wait 0.1\ntap 320 568\n", true},
        {"empty", "", true},
        {"exactly the cap", std::string(headless::kMaxScriptBytes, '#'), true},
        {"one byte over", std::string(headless::kMaxScriptBytes + 1, '#'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.input);
        std::string text;
        std::string problem;
        EXPECT_EQ(headless::readScriptFile("-", in, text, problem), c.accepted) << problem;
        if (c.accepted) {
            // The text is handed over unchanged, comments and line endings included.
            EXPECT_EQ(text, c.input);
        } else {
            EXPECT_NE(problem.find("larger than 16 MiB"), std::string::npos) << problem;
        }
    }
}

// Something standing where the save file should be.
struct OddSave {
    const char* name;
    // Makes the object at the given path. A false result skips the case, since some systems or
    // users may not create every kind.
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
    // The kind of the path itself, without following a link: a link to /dev/null is expected as a
    // symlink, not as a character device.
    std::filesystem::file_type type;
};

using HeadlessSaveFile = ScratchFolder;

TEST_F(HeadlessSaveFile, ASaveThatIsNotARegularFileIsRefusedWithCodeTwoAndLeftAsItIs) {
    // Making a device node usually needs special rights, so that case is often skipped. The link
    // case covers a path that leads to a device without being one.
    const std::vector<OddSave> cases = {
        {"folder", [](const std::string& p) { return std::filesystem::create_directory(p); },
         std::filesystem::file_type::directory},
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         std::filesystem::file_type::fifo},
        {"character device",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         std::filesystem::file_type::character},
        {"link to /dev/null", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
         std::filesystem::file_type::symlink},
    };
    const std::string script = path("script.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index makes the name, save-0, save-1 and so on, so no case meets what another
        // left. The subtraction works because c is a reference into the vector; with a copy it
        // would be meaningless.
        const std::string prefs = (dir_ / ("save-" + std::to_string(&c - cases.data()))).string();
        if (!c.make(prefs)) {
            std::printf("skipping the %s case: it cannot be made here\n", c.name);
            continue;
        }
        // The script is a good one, so only the save can stop the run.
        std::ofstream(script) << "wait 0.1\n";
        app::LaunchOptions options;
        options.headless = true;
        options.script = script;
        options.prefsFile = prefs;
        std::ostringstream err;
        EXPECT_EQ(headless::runHeadless(options, err), headless::kExitBadPreferences);
        EXPECT_NE(err.str().find("not a regular file"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(prefs), std::string::npos) << err.str();
        // symlink_status looks at the path itself. status would follow the link and could not tell
        // whether the link had been replaced by something else.
        EXPECT_EQ(std::filesystem::symlink_status(prefs).type(), c.type);
        // Nothing may have been set aside under the ".corrupt" name either. Checking through
        // symlink_status also finds a link whose target is missing.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(prefs + ".corrupt")));
    }
    // The link case points at the real device, so this makes sure the run did not replace it with
    // a file by writing through the link.
    EXPECT_EQ(std::filesystem::status("/dev/null").type(), std::filesystem::file_type::character);
}

}  // namespace platformtest
