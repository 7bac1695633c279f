// The preference store as the game lives with it: values survive a restart, a crash
// mid-write loses nothing, and a broken file is kept aside instead of being lost.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/preferences.h"
#include "PreferencesFixture.h"

namespace fs = std::filesystem;
using engine::Preferences;

namespace {

// One stored value of any kind, for the tables below.
struct Stored {
    // The tables fill at most one of the three kinds per key; a row with none stands for an absent
    // key.
    std::string key;
    std::optional<bool> flag;
    std::optional<int> number;
    std::optional<std::string> text;
};

void store(Preferences& prefs, const Stored& s) {
    // Tests whether a kind is given, not its value, so false and 0 are stored too.
    if (s.flag) prefs.setBool(s.key, *s.flag);
    if (s.number) prefs.setInteger(s.key, *s.number);
    if (s.text) prefs.setString(s.key, *s.text);
}

// Asks for all three kinds every time. A key holding true must give 0 as an integer and an empty
// text as a string, which shows that a kind does not leak into another getter.
void expectStored(const Preferences& prefs, const Stored& s) {
    SCOPED_TRACE("key " + s.key);
    EXPECT_EQ(prefs.getBool(s.key), s.flag.value_or(false));
    EXPECT_EQ(prefs.getInteger(s.key), s.number.value_or(0));
    EXPECT_EQ(prefs.getString(s.key), s.text.value_or(""));
}

// Covers both ends of the int range, text outside ASCII, and characters JSON has to escape (quote,
// backslash, newline, tab).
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
        // The scope ends the first store before the second opens, as closing the game would.
        Preferences prefs(file_);
        for (const auto& c : cases) store(prefs, c);
    }
    Preferences restarted(file_);
    for (const auto& c : cases) expectStored(restarted, c);
    // Files the store wrote itself must load without a single complaint.
    EXPECT_TRUE(engineLines().empty());
    EXPECT_TRUE(otherFiles().empty()) << "no temporary file is left behind";
}

// A key has one value of one kind. After the text is set, expectStored wants 0 from getInteger, so
// a leftover 5 would fail.
TEST_F(PreferencesTest, ASetReplacesTheKeysEarlierKind) {
    Preferences prefs(file_);
    prefs.setInteger("k", 5);
    prefs.setString("k", "five");
    Preferences restarted(file_);
    expectStored(restarted, {"k", {}, {}, std::string("five")});
}

// A getter asked for the wrong kind answers as if the key were absent; "x" holds no number, so it
// reads as 0.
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

// Wider integers are clamped when read as int: 9999999999 lies above 2147483647 and gives INT_MAX.
// The third value is the largest unsigned 64-bit number, which a plain signed conversion would
// turn into -1.
TEST_F(PreferencesTest, IntegersOutsideTheIntRangeAreClamped) {
    writeFile(file_, R"({"big": 9999999999, "small": -9999999999, "huge": 18446744073709551615})");
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("big"), INT_MAX);
    EXPECT_EQ(prefs.getInteger("small"), INT_MIN);
    EXPECT_EQ(prefs.getInteger("huge"), INT_MAX);
}

TEST_F(PreferencesTest, AFirstRunIsQuietAndTheFirstSetCreatesTheFolders) {
    // Two folder levels are missing here, so creating just the last one would not be enough.
    file_ = (dir_ / "nested" / "deeper" / "preferences.json").string();
    Preferences prefs(file_);
    EXPECT_TRUE(prefs.values().empty());
    // A missing file is a normal first start: the test allows one line in the log, but does not
    // ask for it.
    EXPECT_LE(engineLines().size(), 1u);
    EXPECT_FALSE(fs::exists(file_)) << "nothing is written before the first set";

    prefs.setBool("Sound", true);
    Preferences restarted(file_);
    EXPECT_TRUE(restarted.getBool("Sound"));
}

// The four values the store cannot hold (fraction, null, object, list) cost one log line each and
// leave BestScore as the single entry.
TEST_F(PreferencesTest, ValuesOfOtherKindsAreSkippedOneLineEach) {
    writeFile(file_, R"({"ratio": 1.5, "nothing": null, "nested": {"a": 1}, "list": [1], "BestScore": 3})");
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("BestScore"), 3);
    EXPECT_EQ(prefs.values().size(), 1u);
    EXPECT_EQ(engineLines().size(), 4u);
    EXPECT_TRUE(otherFiles().empty()) << "a file with odd values is not corrupt";
}

// The leftover is newer than the store and cut short. Loading it would lose both values, so the
// finished file has to win however old it is.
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

    // The leftover is still in place during this save, which must neither fail on it nor pick up
    // its content.
    restarted.setBool("Sound", true);
    Preferences again(file_);
    EXPECT_EQ(again.getInteger("BestScore"), 512);
    EXPECT_TRUE(again.getBool("Sound"));
}

// Here the whole text is unusable, so unlike a file with one bad value it is moved away at load
// time and nothing is read from it.
TEST_F(PreferencesTest, ACorruptFileIsKeptAsideAndTheGameStartsFresh) {
    // The binary row passes its length because a zero byte inside would otherwise end the string
    // early. In the nesting rows the object adds a level, so 64 lists make 65. The hundred
    // thousand lists would exhaust the stack of a parser that recursed without counting.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", "{\"BestScore\": 20"},
        {"not json", "hello"},
        {"empty", ""},
        {"a list", "[1, 2, 3]"},
        {"a bare string", "\"text\""},
        {"binary", std::string("\xff\xfe\x00\x01{", 5)},
        {"nested deeper than the limit", "{\"Data01\": 5, \"deep\": " + std::string(64, '[') + std::string(64, ']') + "}"},
        {"nested a hundred thousand deep", "{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The log is shared by the whole process, so it is emptied to count just this round's
        // lines.
        engine::clearLog();
        writeFile(file_, bytes);

        Preferences prefs(file_);
        EXPECT_TRUE(prefs.values().empty());
        EXPECT_EQ(engineLines().size(), 1u);
        // The file is renamed, not copied: the store's own name stays free until the next set.
        EXPECT_FALSE(fs::exists(file_));
        EXPECT_EQ(readFile(file_ + ".corrupt"), bytes);

        // The fresh store must be able to save at once, without touching the bytes it set aside.
        prefs.setBool("Sound", true);
        EXPECT_TRUE(Preferences(file_).getBool("Sound"));
        EXPECT_EQ(readFile(file_ + ".corrupt"), bytes) << "the kept file is never written over";
    }
}

// The copy takes the first free name, trying .corrupt, then -1, then -2, so older evidence stays
// as it is.
TEST_F(PreferencesTest, AnEarlierCorruptCopyIsNotReplaced) {
    writeFile(file_ + ".corrupt", "first");
    writeFile(file_ + ".corrupt-1", "second");
    writeFile(file_, "third");
    Preferences prefs(file_);
    EXPECT_EQ(readFile(file_ + ".corrupt"), "first");
    EXPECT_EQ(readFile(file_ + ".corrupt-1"), "second");
    EXPECT_EQ(readFile(file_ + ".corrupt-2"), "third");
}

// What stands where the store should be, made in the test's folder.
struct NotAFile {
    const char* name;
    // A false skips the case instead of failing it, since some kinds need rights the test may not
    // have.
    std::function<bool(const std::string& path)> make;  // false: cannot be made here
    // The type of the entry itself, so both links are listed as symlink whatever they point to.
    fs::file_type type;
};

bool makeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    // Fits with its closing zero, because a path as long as the array was turned away one step
    // before.
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the socket's entry in the folder, and closing the descriptor leaves it there
    // for the test.
    bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

// Anything that is not a regular file, even at the end of a link, is left alone. The store then
// runs from memory and logs one line for the load and one for each refused save.
TEST_F(PreferencesTest, OnlyARegularFileIsEverReadMovedOrReplaced) {
    const std::vector<NotAFile> cases = {
        {"folder", [](const std::string& p) { return fs::create_directory(p); }, fs::file_type::directory},
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, fs::file_type::fifo},
        {"socket", makeSocket, fs::file_type::socket},
        // A device node of its own where the machine lets us make one, else the system's.
        {"character device",
         [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         fs::file_type::character},
        {"link to /dev/null", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
         fs::file_type::symlink},
        {"link to nothing", [](const std::string& p) { return ::symlink("gone.json", p.c_str()) == 0; },
         fs::file_type::symlink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::clearLog();
        // Making a device node usually takes root, so on an ordinary account that case ends here.
        if (!c.make(file_)) {
            std::printf("skipping the %s case: it cannot be made here\n", c.name);
            continue;
        }
        EXPECT_FALSE(Preferences::refusal(file_).empty());

        // A plain blocking open of a FIFO would wait here for a writer and hang the test.
        Preferences prefs(file_);  // returns at once, even for a FIFO with no writer
        EXPECT_TRUE(prefs.values().empty());
        EXPECT_EQ(engineLines().size(), 1u);
        prefs.setInteger("Data01", 8);
        EXPECT_EQ(prefs.getInteger("Data01"), 8) << "the running game keeps its value";
        EXPECT_EQ(engineLines().size(), 2u) << "the refused save says so";

        // Looks at the entry without following it: a save that renamed over a link would show up
        // as a regular file.
        EXPECT_EQ(fs::symlink_status(file_).type(), c.type) << "nothing was replaced";
        // For the link to nothing this also proves that gone.json was not created by writing
        // through the link.
        EXPECT_TRUE(otherFiles().empty()) << "nothing was renamed or left behind";
    }
    // With root rights, a rename over the link's target would have replaced the system's own
    // device, so it is checked once more at the end.
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

// Loading and saving both go through the link to its target. Renaming a new file onto the link's
// own name would cut the link and leave real.json at 70.
TEST_F(PreferencesTest, ALinkToARegularFileIsFollowedAndStaysALink) {
    const std::string target = (dir_ / "real.json").string();
    writeFile(target, R"({"Data01": 70})");
    // A relative target is resolved from the link's own folder, so it finds the real.json written
    // there.
    fs::create_symlink("real.json", file_);
    EXPECT_TRUE(Preferences::refusal(file_).empty());

    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("Data01"), 70);
    prefs.setInteger("Data01", 90);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(Preferences(target).getInteger("Data01"), 90);
    EXPECT_EQ(Preferences(file_).getInteger("Data01"), 90);
    EXPECT_EQ(fs::read_symlink(file_), "real.json");
    EXPECT_TRUE(engineLines().empty());
}

// No reason means the path may be used, and a path with nothing at it qualifies because the first
// save creates the file.
TEST_F(PreferencesTest, ARegularFileOrNoFileIsNotRefused) {
    EXPECT_EQ(Preferences::refusal(file_), "");
    writeFile(file_, "{}");
    EXPECT_EQ(Preferences::refusal(file_), "");
    fs::remove(file_);
    fs::create_directory(file_);
    EXPECT_NE(Preferences::refusal(file_).find("is a folder, not a regular file"), std::string::npos)
        << Preferences::refusal(file_);
}

// A value of another kind than the game writes to its key.
struct OddValue {
    const char* name;
    // Also picks the setter in the test: an integer for Data01, a bool for Sound2, a string for
    // Name2. A new key needs a branch there.
    const char* key;
    // Pasted into the file as it stands, so a text value carries its own quotes.
    std::string saved;  // JSON text of the value in the file
    int readInteger;    // for "Data01"
    // False where the number can be read in full, since replacing it then loses nothing.
    bool keptAside;     // the file is copied aside before the value is replaced
};

std::string describe(const OddValue& c) { return c.name; }
// gtest finds this by the argument's type and uses it to name the row in a failure.
void PrintTo(const OddValue& c, std::ostream* out) { *out << c.name << " (" << c.key << ": " << c.saved << ")"; }

class OddValues : public PreferencesTest, public ::testing::WithParamInterface<OddValue> {};

// Three steps with different demands: loading copies nothing, saving another key keeps the odd
// value in place, and just the set that replaces it makes a copy first.
TEST_P(OddValues, AreReadWhenTheyHoldTheNumberElseKeptAsideBeforeTheFirstSetReplacesThem) {
    const OddValue& c = GetParam();
    writeFile(file_, std::string("{\"") + c.key + "\": " + c.saved + ", \"MyName\": \"kim\"}");

    Preferences prefs(file_);
    if (std::string(c.key) == "Data01") {
        EXPECT_EQ(prefs.getInteger(c.key), c.readInteger);
    }
    EXPECT_TRUE(otherFiles().empty()) << "reading alone keeps nothing aside";
    // Lines logged by the load are dropped so that the later count covers the saves alone.
    engine::clearLog();

    prefs.setBool("Sound", true);  // another key: the odd value is not replaced yet
    EXPECT_TRUE(otherFiles().empty());
    // The untouched key has to go through the save unchanged, still as the text "5000" and not as
    // the number it was read as.
    EXPECT_EQ(nlohmann::json::parse(readFile(file_))[c.key], nlohmann::json::parse(c.saved)) << "kept as it was";

    // Taken after the save of Sound, so the copy is expected to contain that value too and not to
    // match the file first written.
    const std::string before = readFile(file_);
    // A std::string, because comparing the two char pointers with == would compare addresses.
    const std::string key = c.key;
    if (key == "Data01") prefs.setInteger(c.key, 6000);
    if (key == "Sound2") prefs.setBool(c.key, true);
    if (key == "Name2") prefs.setString(c.key, "lee");
    prefs.setInteger("AdmobNum", 0);  // a later save makes no second copy

    if (c.keptAside) {
        ASSERT_EQ(otherFiles(), std::vector<std::string>{"preferences.json.unreadable"});
        EXPECT_EQ(readFile(file_ + ".unreadable"), before) << "the whole file as it was before the value went";
        // One line for the copy and none for the later save; it must name the path so that the
        // player's old file can be found.
        ASSERT_EQ(engineLines().size(), 1u);
        EXPECT_NE(engineLines()[0].text.find(file_ + ".unreadable"), std::string::npos) << engineLines()[0].text;
    } else {
        EXPECT_TRUE(otherFiles().empty());
        EXPECT_TRUE(engineLines().empty());
    }
    Preferences restarted(file_);
    EXPECT_EQ(restarted.getString("MyName"), "kim");
    EXPECT_TRUE(restarted.getBool("Sound"));
    if (key == "Data01") {
        EXPECT_EQ(restarted.getInteger(c.key), 6000);
    } else if (key == "Sound2") {
        EXPECT_TRUE(restarted.getBool(c.key));
    } else {
        EXPECT_EQ(restarted.getString(c.key), "lee");
    }
}

// A value counts as readable when it gives the exact number: 5000.0 and "5000" do, while 1.5, 1e30
// and "5000 points" give 0. 9999999999 reads as INT_MAX, yet is kept aside because the clamped
// number is not the one in the file.
const OddValue kOddValues[] = {
    {"whole float", "Data01", "5000.0", 5000, false},
    {"numeric text", "Data01", "\"5000\"", 5000, false},
    {"negative text", "Data01", "\"-12\"", -12, false},
    {"negative integer", "Data01", "-1", -1, false},
    {"huge float", "Data01", "1e30", 0, true},
    {"fraction", "Data01", "1.5", 0, true},
    {"integer above the int range", "Data01", "9999999999", INT_MAX, true},
    {"text above the int range", "Data01", "\"99999999999\"", 0, true},
    {"text with more", "Data01", "\"5000 points\"", 0, true},
    {"text with a blank", "Data01", "\" 5000\"", 0, true},
    {"empty text", "Data01", "\"\"", 0, true},
    {"bool", "Data01", "true", 0, true},
    {"list", "Data01", "[5000]", 0, true},
    {"object", "Data01", "{\"best\": 5000}", 0, true},
    {"null", "Data01", "null", 0, true},
    {"text as a bool", "Sound2", "\"yes\"", 0, true},
    {"number as a text", "Name2", "5", 0, true},
};

// gtest allows no blanks in case names. These names consist of letters and blanks alone, so "whole
// float" becomes whole_float and nothing else needs replacing.
INSTANTIATE_TEST_SUITE_P(Saved, OddValues, ::testing::ValuesIn(kOddValues), [](const auto& info) {
    std::string n = describe(info.param);
    for (auto& ch : n) if (ch == ' ') ch = '_';
    return n;
});

// The counterpart to the odd values: changing the kind of a key from 5 to "five" to true costs no
// copy when the game itself wrote the old value.
TEST_F(PreferencesTest, AValueThisGameWroteIsReplacedWithoutACopy) {
    Preferences prefs(file_);
    prefs.setInteger("k", 5);
    prefs.setString("k", "five");
    prefs.setBool("k", true);
    EXPECT_TRUE(otherFiles().empty());
    EXPECT_TRUE(engineLines().empty());
}

// Two games open on one file, one after the other saving.
struct TwoGames {
    const char* name;
    // Both games are open before this starts, so each one's idea of the file can be out of date
    // when it saves.
    std::function<void(Preferences& first, Preferences& second)> play;
    std::map<std::string, Preferences::Value> expected;  // in the file afterwards
};

// Here just keepHighest is set, not the rule for names. The name survives because a save writes
// the keys its own game changed and takes the others from the file.
TEST_F(PreferencesTest, TwoGamesOnOneFileKeepTheHigherBestAndTheRegisteredName) {
    using V = Preferences::Value;
    // In the first case 116 is in the file when the game with 40 saves, and 116 stays; in the
    // second, 40 arrives after 30 and replaces it.
    const std::vector<TwoGames> cases = {
        {"second best is higher",
         [](Preferences& a, Preferences& b) { b.setInteger("Data01", 116); a.setInteger("Data01", 40); },
         {{"Data01", V{std::int64_t{116}}}}},
        {"second best is lower",
         [](Preferences& a, Preferences& b) { b.setInteger("Data01", 30); a.setInteger("Data01", 40); },
         {{"Data01", V{std::int64_t{40}}}}},
        {"a registered name stays",
         [](Preferences& a, Preferences& b) {
             b.setString("MyName", "kim");
             b.setBool("MyNameCheck", true);
             // This game never set a name, so neither of its two saves may remove the one it has
             // not seen.
             a.setBool("Sound", true);
             a.setInteger("Data01", 40);
         },
         {{"MyName", V{std::string("kim")}},
          {"MyNameCheck", V{true}},
          {"Sound", V{true}},
          {"Data01", V{std::int64_t{40}}}}},
        {"a later registration wins",
         [](Preferences& a, Preferences& b) {
             b.setString("MyName", "kim");
             b.setBool("MyNameCheck", true);
             // Without the rule for names the later set simply wins, even before the flag is set.
             a.setString("MyName", "lee");
             a.setBool("MyNameCheck", true);
         },
         {{"MyName", V{std::string("lee")}}, {"MyNameCheck", V{true}}}},
        {"the last switch wins",
         [](Preferences& a, Preferences& b) {
             a.setBool("Sound", true);
             b.setBool("Sound", false);
             // The game still remembers its own Sound as true, but that was saved before. Writing
             // it again now would undo the other game's false.
             a.setInteger("BGMNumData2", 2);
         },
         {{"Sound", V{false}}, {"BGMNumData2", V{std::int64_t{2}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Preferences first(file_);
        Preferences second(file_);
        first.keepHighest("Data01");
        second.keepHighest("Data01");
        c.play(first, second);
        EXPECT_EQ(Preferences(file_).values(), c.expected);
    }
}

// Each entry is a trap for a save that writes to a fixed ".tmp" name: a folder makes the open
// fail, and a link sends the bytes to a file elsewhere.
TEST_F(PreferencesTest, AnythingLeftAtTheOldTemporaryNameDoesNotBlockASave) {
    // Lies beside the test's folder, so clearing the folder does not remove it and otherFiles does
    // not list it. The folder's own name is part of it to keep it apart from other tests.
    const std::string outside = (dir_.parent_path() / (dir_.filename().string() + "-outside")).string();
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
        {"folder", [](const std::string& p) { fs::create_directory(p); }},
        {"link", [&outside](const std::string& p) { fs::create_symlink(outside, p); }},
        {"file", [this](const std::string& p) { writeFile(p, "{\"Data01\": 9"); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Written anew each round so that the check at the end speaks for this case alone.
        writeFile(outside, "not the store");
        engine::clearLog();
        leave(file_ + ".tmp");

        Preferences prefs(file_);
        prefs.setInteger("Data01", 64);
        prefs.setBool("Sound", true);
        EXPECT_EQ(Preferences(file_).getInteger("Data01"), 64);
        EXPECT_TRUE(engineLines().empty());
        // The entry that was planted is still there and is the single extra name, so the saves
        // cleaned up their own temporary files and left this one alone.
        EXPECT_EQ(otherFiles(), std::vector<std::string>{"preferences.json.tmp"}) << "no temporary file stays";
        EXPECT_EQ(readFile(outside), "not the store") << "no link is followed";
    }
    // The folder's clean-up does not reach this file, so it is removed by hand.
    fs::remove(outside);
}

// A save looks at the file again before writing, so damage done since the load is noticed and set
// aside instead of being overwritten.
TEST_F(PreferencesTest, AFileBrokenWhileRunningIsKeptAsideBeforeTheNextSet) {
    Preferences prefs(file_);
    prefs.setInteger("BestScore", 64);
    writeFile(file_, "garbage");
    prefs.setBool("Sound", true);
    EXPECT_EQ(readFile(file_ + ".corrupt"), "garbage");
    Preferences restarted(file_);
    // The broken file no longer held 64; it comes from the running game's memory, which has to
    // write everything it knows and not just Sound.
    EXPECT_EQ(restarted.getInteger("BestScore"), 64);
    EXPECT_TRUE(restarted.getBool("Sound"));
}

TEST_F(PreferencesTest, TheSavedFileIsAPlainJsonObject) {
    Preferences prefs(file_);
    prefs.setBool("Sound", true);
    prefs.setInteger("BGM", 2);
    prefs.setString("MyName", "kim");
    // With exceptions switched off, bad text gives a discarded value that is no object, so the
    // ASSERT reports it.
    auto json = nlohmann::json::parse(readFile(file_), nullptr, false);
    ASSERT_TRUE(json.is_object());
    // Compared as parsed JSON, so the order of keys and the blanks in the file do not matter.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"Sound": true, "BGM": 2, "MyName": "kim"})"));
}

// Separates text that is a store from text that is not. Values of other kinds are skipped without
// spoiling the result, while anything after the closing brace or a different top-level kind
// refuses the whole text.
TEST(PreferencesParse, TellsAStoreFromOtherText) {
    struct Case {
        std::string text;
        bool accepted;
        std::size_t values;
    };
    // The fraction and null row is accepted with 0 values, and a key written twice counts once.
    // The last row opens a hundred thousand lists, which must be refused without exhausting the
    // stack.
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
        // Shortened because the last row would otherwise put a hundred thousand brackets into the
        // message.
        SCOPED_TRACE(c.text.substr(0, 40));
        // Starts with an old entry to show that parse empties the map on success: "{}" must leave
        // 0 entries, not 1.
        std::map<std::string, Preferences::Value> out{{"stale", true}};
        EXPECT_EQ(Preferences::parse(c.text, out), c.accepted);
        // What the map holds after a refusal is left open here.
        if (c.accepted) {
            EXPECT_EQ(out.size(), c.values);
        }
    }
}

TEST(PreferencesDefaultFile, LivesInThePerUserDataFolder) {
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/data/user", "/home/p", "/data/user/quarvo/preferences.json"},
        {nullptr, "/home/p", "/home/p/.local/share/quarvo/preferences.json"},
        {"", "/home/p", "/home/p/.local/share/quarvo/preferences.json"},
    };
    // Copies the text, since the pointer from getenv may not survive the setenv calls that follow.
    auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Keeps unset apart from set: a variable that was absent is removed again, not left behind
    // with some value.
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    };
    // The environment belongs to the whole process, so later tests would see these made-up
    // folders. Both variables are saved before the loop, and its checks are EXPECTs, so the
    // restore is always reached.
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
