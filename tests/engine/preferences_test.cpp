// The preference store as the game lives with it: values survive a restart, a crash
// mid-write loses nothing, and a broken file is kept aside instead of being lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/preferences.h"

namespace fs = std::filesystem;
using engine::Preferences;

namespace {

// Each test works in a fresh folder: it plants bytes in preferences.json or lets a Preferences
// write them, then often builds a second Preferences on the same path to act as the next launch,
// so what is checked has passed through the disk. Bytes planted before construction exercise
// loading; bytes planted later exercise what a set does with a changed file. The engine log,
// cleared in setup, is the other result read here, as counts of lines tagged "engine". The last
// two tests need no folder and call the static parse and defaultFile directly.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id separates test programs running at once and the counter separates tests
        // within one process, so no two share a folder.
        dir_ = fs::temp_directory_path() /
               ("quarvo-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        file_ = (dir_ / "preferences.json").string();
        // Muting does not stop recording: the tests below still count lines logged after this
        // call.
        engine::setLogMuted(true);
        engine::clearLog();
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void writeFile(const std::string& path, const std::string& bytes) {
        // Binary mode keeps the bytes exact for later comparison, and the stream closes on return,
        // so a store built next sees the whole file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        // A missing file and an empty one both come back as an empty string.
        text << in.rdbuf();
        return text.str();
    }
    std::vector<engine::LogLine> engineLines() const {
        std::vector<engine::LogLine> lines;
        for (const auto& line : engine::logLines())
            if (line.tag == "engine") lines.push_back(line);
        return lines;
    }
    // Every file in the folder other than the store itself.
    std::vector<std::string> otherFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "preferences.json") names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string file_;
};

// One stored value of any kind, for the tables below.
struct Stored {
    // A case sets at most one of the three optionals; with none set, the key is expected to be
    // absent.
    std::string key;
    std::optional<bool> flag;
    std::optional<int> number;
    std::optional<std::string> text;
};

void store(Preferences& prefs, const Stored& s) {
    if (s.flag) prefs.setBool(s.key, *s.flag);
    if (s.number) prefs.setInteger(s.key, *s.number);
    if (s.text) prefs.setString(s.key, *s.text);
}

void expectStored(const Preferences& prefs, const Stored& s) {
    SCOPED_TRACE("key " + s.key);
    // All three getters are asked about each key, so a value must also read as the default through
    // the other kinds: BestScore 2048 expects false, 2048 and "".
    EXPECT_EQ(prefs.getBool(s.key), s.flag.value_or(false));
    EXPECT_EQ(prefs.getInteger(s.key), s.number.value_or(0));
    EXPECT_EQ(prefs.getString(s.key), s.text.value_or(""));
}

TEST_F(PreferencesTest, ValuesSurviveARestart) {
    const std::vector<Stored> cases = {
        {"Sound", true, {}, {}},
        {"Off", false, {}, {}},
        {"BestScore", {}, 2048, {}},
        {"Zero", {}, 0, {}},
        {"Negative", {}, -7, {}},
        {"Largest", {}, INT_MAX, {}},
        {"Smallest", {}, INT_MIN, {}},
        {"MyName", {}, {}, std::string("kim")},
        {"Empty", {}, {}, std::string("")},
        {"Korean", {}, {}, std::string("등록성공")},
        {"Quoted", {}, {}, std::string("a \"b\" \\c\nd\te")},
        {"key with spaces", {}, {}, std::string("x")},
    };
    {
        Preferences prefs(file_);
        for (const auto& c : cases) store(prefs, c);
    }
    // The first store is gone by now, so these values can come only from the file.
    Preferences restarted(file_);
    for (const auto& c : cases) expectStored(restarted, c);
    EXPECT_TRUE(engineLines().empty());
    EXPECT_TRUE(otherFiles().empty()) << "no temporary file is left behind";
}

TEST_F(PreferencesTest, ASetReplacesTheKeysEarlierKind) {
    Preferences prefs(file_);
    prefs.setInteger("k", 5);
    prefs.setString("k", "five");
    // The first store is still alive here, so the second sees only what the set calls themselves
    // have already written.
    Preferences restarted(file_);
    expectStored(restarted, {"k", {}, {}, std::string("five")});
}

TEST_F(PreferencesTest, AbsentKeysAndOtherKindsGiveDefaults) {
    writeFile(file_, R"({"flag": true, "number": 5, "text": "x"})");
    Preferences prefs(file_);
    const std::vector<Stored> cases = {
        {"flag", true, {}, {}},
        {"number", {}, 5, {}},
        {"text", {}, {}, std::string("x")},
        {"absent", {}, {}, {}},
        {"", {}, {}, {}},
    };
    for (const auto& c : cases) expectStored(prefs, c);
}

TEST_F(PreferencesTest, IntegersOutsideTheIntRangeAreClamped) {
    // The first two fit in 64 bits but not in an int. The third is 2^64 - 1, which fits only an
    // unsigned 64-bit number; read as signed it would become -1 and miss the clamp to INT_MAX.
    writeFile(file_, R"({"big": 9999999999, "small": -9999999999, "huge": 18446744073709551615})");
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("big"), INT_MAX);
    EXPECT_EQ(prefs.getInteger("small"), INT_MIN);
    EXPECT_EQ(prefs.getInteger("huge"), INT_MAX);
}

TEST_F(PreferencesTest, AFirstRunIsQuietAndTheFirstSetCreatesTheFolders) {
    file_ = (dir_ / "nested" / "deeper" / "preferences.json").string();
    Preferences prefs(file_);
    EXPECT_TRUE(prefs.values().empty());
    // One notice about the missing file is allowed but not required.
    EXPECT_LE(engineLines().size(), 1u);
    EXPECT_FALSE(fs::exists(file_)) << "nothing is written before the first set";

    prefs.setBool("Sound", true);
    Preferences restarted(file_);
    EXPECT_TRUE(restarted.getBool("Sound"));
}

TEST_F(PreferencesTest, ValuesOfOtherKindsAreSkippedOneLineEach) {
    writeFile(file_, R"({"ratio": 1.5, "nothing": null, "nested": {"a": 1}, "list": [1], "BestScore": 3})");
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("BestScore"), 3);
    EXPECT_EQ(prefs.values().size(), 1u);
    // Ratio, nothing, nested and list give one line each; the "a" inside nested is neither loaded
    // nor reported by itself.
    EXPECT_EQ(engineLines().size(), 4u);
    EXPECT_TRUE(otherFiles().empty()) << "a file with odd values is not corrupt";
}

TEST_F(PreferencesTest, ALeftoverTemporaryFileFromACrashIsNotTheTruth) {
    {
        Preferences prefs(file_);
        prefs.setInteger("BestScore", 512);
        prefs.setString("MyName", "lee");
    }
    // The crash came after the temporary file was written and before the rename.
    writeFile(file_ + ".tmp", "{\"BestScore\": 9");
    Preferences restarted(file_);
    EXPECT_EQ(restarted.getInteger("BestScore"), 512);
    EXPECT_EQ(restarted.getString("MyName"), "lee");
    EXPECT_TRUE(engineLines().empty());

    // Saving has to work with the stale temporary file still in place, and must carry the earlier
    // values along with the new one.
    restarted.setBool("Sound", true);
    Preferences again(file_);
    EXPECT_EQ(again.getInteger("BestScore"), 512);
    EXPECT_TRUE(again.getBool("Sound"));
}

TEST_F(PreferencesTest, ACorruptFileIsKeptAsideAndTheGameStartsFresh) {
    // A list and a bare string are valid JSON, but the top level must be an object. The binary
    // case gives its length, 5, because it contains a zero byte. In the last case \xc3 opens a
    // two-byte character that \x28 cannot continue.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", "{\"BestScore\": 20"},
        {"not json", "hello"},
        {"empty", ""},
        {"a list", "[1, 2, 3]"},
        {"a bare string", "\"text\""},
        {"binary", std::string("\xff\xfe\x00\x01{", 5)},
        {"invalid utf-8 in a value", "{\"MyName\": \"\xc3\x28\"}"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Without a clean folder, the previous case's kept copy would hold the .corrupt name and
        // this case's bytes would go to a numbered one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::clearLog();
        writeFile(file_, bytes);

        Preferences prefs(file_);
        EXPECT_TRUE(prefs.values().empty());
        EXPECT_EQ(engineLines().size(), 1u);
        // The broken file is moved, not copied, which leaves its name free for the next save.
        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(readFile(file_ + ".corrupt"), bytes);

        prefs.setBool("Sound", true);
        EXPECT_TRUE(Preferences(file_).getBool("Sound"));
        EXPECT_EQ(readFile(file_ + ".corrupt"), bytes) << "the kept file is never written over";
    }
}

TEST_F(PreferencesTest, AnEarlierCorruptCopyIsNotReplaced) {
    writeFile(file_ + ".corrupt", "first");
    writeFile(file_ + ".corrupt-1", "second");
    writeFile(file_, "third");
    // Construction alone does the move, taking the first free name: .corrupt and .corrupt-1 are
    // occupied, so "third" lands in .corrupt-2.
    Preferences prefs(file_);
    EXPECT_EQ(readFile(file_ + ".corrupt"), "first");
    EXPECT_EQ(readFile(file_ + ".corrupt-1"), "second");
    EXPECT_EQ(readFile(file_ + ".corrupt-2"), "third");
}

TEST_F(PreferencesTest, AFileThatCannotBeReadIsMovedAside) {
    fs::create_directories(file_);  // a folder where the file should be
    Preferences prefs(file_);
    EXPECT_TRUE(prefs.values().empty());
    EXPECT_EQ(engineLines().size(), 1u);
    // The folder is moved whole, so the set below can create a regular file under the old name.
    EXPECT_TRUE(fs::is_directory(file_ + ".corrupt"));
    prefs.setInteger("BestScore", 8);
    EXPECT_EQ(Preferences(file_).getInteger("BestScore"), 8);
}

TEST_F(PreferencesTest, AFileBrokenWhileRunningIsKeptAsideBeforeTheNextSet) {
    Preferences prefs(file_);
    prefs.setInteger("BestScore", 64);
    writeFile(file_, "garbage");
    // The running store still holds 64 in memory. This set first moves the garbage aside, then
    // writes every value it holds, so the restart finds both keys.
    prefs.setBool("Sound", true);
    EXPECT_EQ(readFile(file_ + ".corrupt"), "garbage");
    Preferences restarted(file_);
    EXPECT_EQ(restarted.getInteger("BestScore"), 64);
    EXPECT_TRUE(restarted.getBool("Sound"));
}

TEST_F(PreferencesTest, TheSavedFileIsAPlainJsonObject) {
    Preferences prefs(file_);
    prefs.setBool("Sound", true);
    prefs.setInteger("BGM", 2);
    prefs.setString("MyName", "kim");
    // With exceptions turned off, bad text yields a discarded value, which the object check then
    // rejects.
    auto json = nlohmann::json::parse(readFile(file_), nullptr, false);
    ASSERT_TRUE(json.is_object());
    // Comparing parsed values ignores key order and spacing but not kind, so a flag saved as 1
    // would fail.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"Sound": true, "BGM": 2, "MyName": "kim"})"));
}

TEST(PreferencesParse, TellsAStoreFromOtherText) {
    struct Case {
        std::string text;
        bool accepted;
        std::size_t values;
    };
    // Acceptance depends on the text being one whole JSON object, not on its contents: unsupported
    // values leave an accepted store with 0 entries, and a repeated key counts once. The 100000
    // open brackets check that deep nesting is refused rather than crashing the parser.
    const std::vector<Case> cases = {
        {"{}", true, 0},
        {R"({"a": true, "b": 1, "c": "x"})", true, 3},
        {R"({"a": 1.5, "b": null})", true, 0},
        {R"({"a": 1, "a": 2})", true, 1},
        {"", false, 0},
        {"null", false, 0},
        {"[]", false, 0},
        {"{", false, 0},
        {R"({"a": 1} trailing)", false, 0},
        {std::string(100000, '['), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // The stale entry shows that an accepted parse replaces the map: "{}" must leave 0
        // entries, not 1.
        std::map<std::string, Preferences::Value> out{{"stale", true}};
        EXPECT_EQ(Preferences::parse(c.text, out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(out.size(), c.values);
        }
    }
}

TEST(PreferencesDefaultFile, LivesInThePerUserDataFolder) {
    struct Case {
        // An empty value is expected to act like an unset one and fall back to the home folder.
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/data/user", "/home/p", "/data/user/quarvo/preferences.json"},
        {nullptr, "/home/p", "/home/p/.local/share/quarvo/preferences.json"},
        {"", "/home/p", "/home/p/.local/share/quarvo/preferences.json"},
    };
    // The value is copied because a later setenv may invalidate the pointer getenv returned;
    // nullopt keeps unset distinct from empty.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    };
    // The environment is shared by the whole process, so both variables are saved before the loop
    // and put back after it. EXPECT_EQ does not end the test, so a failed case still reaches the
    // restore.
    const auto xdg = saved("XDG_DATA_HOME");
    const auto home = saved("HOME");
    for (const auto& c : cases) {
        if (c.xdg) ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(Preferences::defaultFile(), c.expected);
    }
    restore("XDG_DATA_HOME", xdg);
    restore("HOME", home);
}

}  // namespace
