// The store against what a real device does to it: two games saving at once, files a
// hand or another program broke in small ways, a folder or disk that refuses the save,
// and the leftovers of a game killed mid-save.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PreferencesFixture.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "support/TestNames.h"

namespace fs = std::filesystem;
using engine::Preferences;
using Values = std::map<std::string, Preferences::Value>;

namespace {

// The rules the game puts on its store at start-up.
void gameRules(Preferences& prefs) {
    // BestProof is tied to Data01, so the side whose number wins a merge brings its own proof
    // along; merged key by key, the proof of 40 could end up beside a best of 116.
    prefs.keepHighest("Data01", {"BestProof"});
    // Once the file holds MyNameCheck as true, a game that has not set the flag itself cannot
    // replace the two names listed here.
    prefs.keepWhileFlagged("MyNameCheck", {"MyName", "MyNameKey"});
}

// A file with one flaw that costs one value, not the whole store.
struct LossyFile {
    // Becomes part of the gtest case name through caseName, so it has to differ from the other
    // rows.
    const char* name;
    // Raw bytes, not text: several rows are deliberately not valid UTF-8, so compare them byte for
    // byte.
    std::string bytes;
    Values read;  // what the game reads from it
};

// What survives in each row below. For a key written twice this is the value written first: 80
// followed by 5, or by a list, still reads as 80.
const Values kBestAndSound = {{"Data01", std::int64_t{80}}, {"Sound", true}};

// A hex escape swallows every hex digit after it, so the character behind a bad byte must not be
// one. "\xffName" works because N is no hex digit; a name starting with a to f would need the
// literal split in two.
const LossyFile kLossyFiles[] = {
    {"invalid utf-8 in the name", "{\"MyName\": \"\xc3\x28\", \"Data01\": 80, \"Sound\": true}", kBestAndSound},
    {"a stray continuation byte", "{\"Data01\": 80, \"MyName\": \"kim\x80\", \"Sound\": true}", kBestAndSound},
    {"an overlong slash", "{\"Data01\": 80, \"Sound\": true, \"MyName\": \"\xc0\xaf\"}", kBestAndSound},
    {"half a surrogate pair", "{\"Data01\": 80, \"MyName\": \"\xed\xa0\x80\", \"Sound\": true}", kBestAndSound},
    {"a sequence cut at the end", "{\"Data01\": 80, \"Sound\": true, \"MyName\": \"kim\xe2\x82\"}", kBestAndSound},
    {"a bad byte in a key", "{\"My\xffName\": \"kim\", \"Data01\": 80, \"Sound\": true}", kBestAndSound},
    {"a bad byte deep in another key", "{\"Other\": {\"list\": [\"\xfe\"]}, \"Data01\": 80, \"Sound\": true}",
     kBestAndSound},
    {"a key written twice", "{\"Data01\": 80, \"Sound\": true, \"Data01\": 5}", kBestAndSound},
    {"a key written twice with a list", "{\"Data01\": 80, \"Data01\": [1, [2]], \"Sound\": true}", kBestAndSound},
};

// Joins the fixture's folder helpers with one row of the table per test run.
class LossyFiles : public PreferencesTest, public ::testing::WithParamInterface<LossyFile> {};

// Follows one flawed file through its life: loading must leave the disk alone, the first save must
// put the original aside, and later saves must not do so again.
TEST_P(LossyFiles, LoseOneValueAndAreKeptWholeBeforeTheFirstSave) {
    const LossyFile& c = GetParam();
    writeFile(file_, c.bytes);

    Preferences prefs(file_);
    gameRules(prefs);
    // The rules are registered after the load, so this also shows that adding them does not alter
    // what was read.
    EXPECT_EQ(prefs.values(), c.read);
    EXPECT_EQ(readFile(file_), c.bytes) << "reading changes nothing";
    EXPECT_TRUE(otherFiles().empty());
    EXPECT_FALSE(engineLines().empty()) << "the lost value is named in the log";

    // This save rewrites the file without the flawed value, so the original bytes have to be in
    // the copy by the time it returns.
    prefs.setInteger("AdmobNum", 1);
    EXPECT_EQ(otherFiles(), std::vector<std::string>{"preferences.json.unreadable"});
    EXPECT_EQ(readFile(file_ + ".unreadable"), c.bytes) << "the whole file as it was";
    // The file on disk is sound by now. A second copy here would hold nothing that was lost, and
    // would show up as a second name in otherFiles.
    prefs.setBool("Adsbool", true);
    EXPECT_EQ(otherFiles().size(), 1u) << "one copy only";

    // Both sets must have landed on top of the surviving values; a freshly opened store is
    // compared so that the answer comes from the disk and not from the memory of prefs.
    Values expected = c.read;
    expected["AdmobNum"] = std::int64_t{1};
    expected["Adsbool"] = true;
    EXPECT_EQ(Preferences(file_).values(), expected);
}

// gtest takes letters, digits and underscores in a case name, while the table has blanks and a
// hyphen ("invalid utf-8 in the name"), hence the detour through caseName.
INSTANTIATE_TEST_SUITE_P(Saved, LossyFiles, ::testing::ValuesIn(kLossyFiles),
                         [](const auto& info) { return caseName(info.param.name); });

// The far side of the limit is in ACorruptFileIsKeptAsideAndTheGameStartsFresh, where 64 lists
// make 65 levels and the whole file is set aside. Change both tests together if the limit moves.
TEST_F(PreferencesTest, NestingUpToTheLimitIsReadAndSavedBack) {
    // The store is level 1; 63 lists inside it make the 64 levels a store may have.
    const std::string deep = std::string(63, '[') + std::string(63, ']');
    writeFile(file_, "{\"Data01\": 70, \"deep\": " + deep + "}");
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("Data01"), 70);
    prefs.setInteger("Data01", 90);
    // A list is no kind the game can get or set, so a save has to carry it over from the file.
    // Both sides are parsed because the save may lay out its blanks differently.
    EXPECT_EQ(nlohmann::json::parse(readFile(file_))["deep"], nlohmann::json::parse(deep))
        << "another program's value stays";
    EXPECT_EQ(Preferences(file_).getInteger("Data01"), 90);
    // An unfamiliar value that survives the save is no loss, so no copy is made for it.
    EXPECT_TRUE(otherFiles().empty());
}

// A save that renames a new file over the store would also bring in the new file's mode, so the
// old bits have to be carried across.
TEST_F(PreferencesTest, ASaveKeepsTheFilesPermissionBits) {
    // Every mode lets the owner read and write, so the next round can open the file again. 0664
    // has the group-write bit that a common umask of 022 takes from new files, so it catches a
    // mode merely passed to open.
    for (const mode_t mode : {0600, 0644, 0640, 0604, 0664}) {
        SCOPED_TRACE(mode);
        writeFile(file_, "{\"Data01\": 1}");
        ::chmod(file_.c_str(), mode);
        Preferences prefs(file_);
        prefs.setInteger("Data01", 2);
        struct stat info {};
        ASSERT_EQ(::stat(file_.c_str(), &info), 0);
        // st_mode also holds the file type; the mask leaves just the permission, set-id and sticky
        // bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(Preferences(file_).getInteger("Data01"), 2);
    }
}

// The id of a process that has ended (and been reaped).
pid_t endedProcess() {
    // Reaping matters: until waitpid collects it, an ended child stays a zombie whose id still
    // counts as an existing process.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the stdio buffers inherited from the test program, which
    // would otherwise be flushed a second time by the child.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A temporary name is the store's name, ".tmp-", a process id, a dash and eight hex digits. Just a
// regular file that fits this whole pattern and whose process is gone may be deleted.
TEST_F(PreferencesTest, TemporaryFilesOfEndedGamesAreRemovedAtStartUp) {
    const std::string dead = std::to_string(endedProcess());
    struct Leftover {
        std::string name;
        bool folder;
        bool removed;
    };
    // Process 1 exists as long as the system runs. An ordinary user who probes it with a signal
    // gets a permission error, which must be taken as "running" and not as "ended". The test's own
    // id covers a process that can be probed freely.
    const std::vector<Leftover> leftovers = {
        {"preferences.json.tmp-" + dead + "-0123abcd", false, true},
        {"preferences.json.tmp-" + dead + "-ffffffff", false, true},
        {"preferences.json.tmp-1-0123abcd", false, false},  // a running process's
        {"preferences.json.tmp-" + std::to_string(::getpid()) + "-0123abcd", false, false},
        {"preferences.json.tmp-" + dead + "-0123abcd.json", false, false},  // not our pattern
        {"preferences.json.tmp-" + dead + "-xyz", false, false},
        {"preferences.json.tmp", false, false},
        {"other.json.tmp-" + dead + "-0123abcd", false, false},
        {"preferences.json.tmp-" + dead + "-00000001", true, false},  // a folder is never removed
    };
    for (const auto& leftover : leftovers) {
        // The leftovers are cut-off JSON with a 9 in it, so one taken for the store would give
        // something other than 40 below.
        if (leftover.folder) fs::create_directory(dir_ / leftover.name);
        else writeFile((dir_ / leftover.name).string(), "{\"Data01\": 9");
    }
    writeFile(file_, "{\"Data01\": 40}");

    // Opening the store does the clearing; no set or save is needed for it.
    Preferences prefs(file_);
    EXPECT_EQ(prefs.getInteger("Data01"), 40);
    for (const auto& leftover : leftovers)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / leftover.name)), !leftover.removed) << leftover.name;
}

TEST_F(PreferencesTest, ABatchOfSetsIsOneSave) {
    int saves = 0;
    // The hook is static, shared by every store in the process, and it holds a reference to a
    // local. It must be taken off before this test returns; the checks up to there are EXPECTs,
    // which do not return early.
    Preferences::setSavedHook([&saves] { ++saves; });
    Preferences prefs(file_);
    {
        // Batches nest, and the end of the outermost one triggers the save. The inner one ends
        // with Data01 already set, yet saves must still be 0.
        Preferences::Batch outer(prefs);
        prefs.setBool("Adsbool", true);
        {
            Preferences::Batch inner(prefs);
            prefs.setInteger("Data01", 120);
        }
        EXPECT_EQ(saves, 0) << "nothing is written before the outer batch ends";
        EXPECT_EQ(prefs.getInteger("Data01"), 120) << "the game reads its own values at once";
    }
    EXPECT_EQ(saves, 1);
    { Preferences::Batch nothing(prefs); }
    // The count stays at 1 because a batch without a set has no change to write.
    EXPECT_EQ(saves, 1) << "an empty batch writes nothing";
    Preferences::setSavedHook(nullptr);
    EXPECT_EQ(Preferences(file_).values(), (Values{{"Adsbool", true}, {"Data01", std::int64_t{120}}}));
}

// Two games on one file, the second one registering or keeping a name.
struct NameCase {
    const char* name;
    // Both stores are open before this runs, and the order of the calls inside is the order in
    // which they reach the file.
    std::function<void(Preferences& first, Preferences& second)> play;
    Values expected;
};

// The batch puts name and flag into one save, made when it goes out of scope on return. Without it
// another game could load the name before its flag was there.
void registerName(Preferences& prefs, const std::string& name) {
    Preferences::Batch together(prefs);
    prefs.setString("MyName", name);
    prefs.setBool("MyNameCheck", true);
}

// Each case plays on an empty file with both games under the same rules. The file's registered
// name yields to a game that sets the flag itself, not to one that merely sets a name.
TEST_F(PreferencesTest, ARegisteredNameStaysUnlessTheLaterGameRegistersItsOwn) {
    const std::vector<NameCase> cases = {
        {"a name typed but not yet accepted",
         [](Preferences& a, Preferences& b) {
             registerName(b, "kim");
             // The file already says kim is registered and this game has set no flag, so lee is
             // held back and the file keeps kim.
             a.setString("MyName", "lee");
         },
         {{"MyName", std::string("kim")}, {"MyNameCheck", true}}},
        {"accepted afterwards",
         [](Preferences& a, Preferences& b) {
             registerName(b, "kim");
             a.setString("MyName", "lee");
             // The save of lee one step earlier was held back, so the game has to remember that
             // name: setting the flag now must carry both into the file.
             a.setBool("MyNameCheck", true);
         },
         {{"MyName", std::string("lee")}, {"MyNameCheck", true}}},
        {"registered in one save",
         [](Preferences& a, Preferences& b) {
             registerName(b, "kim");
             registerName(a, "lee");
         },
         {{"MyName", std::string("lee")}, {"MyNameCheck", true}}},
        {"a flag set off by another game",
         [](Preferences& a, Preferences& b) {
             registerName(b, "kim");
             // This game never registered a name, so its false must not unlock the name another
             // game protected.
             a.setBool("MyNameCheck", false);
         },
         {{"MyName", std::string("kim")}, {"MyNameCheck", true}}},
        {"nothing registered yet",
         [](Preferences& a, Preferences&) { a.setString("MyName", "lee"); },
         {{"MyName", std::string("lee")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one path, so without a fresh folder the last case's names would leak
        // into this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Both load before either saves, so neither learns of the other's values except through
        // merges at save time.
        Preferences first(file_);
        Preferences second(file_);
        gameRules(first);
        gameRules(second);
        c.play(first, second);
        // Read back by a store without rules, which shows what is truly on the disk.
        EXPECT_EQ(Preferences(file_).values(), c.expected);
    }
}

// Number and proof have to move as a pair in both directions, losing together and winning
// together.
TEST_F(PreferencesTest, AHigherBestKeepsItsProofAndALowerOneDropsItsOwn) {
    Preferences first(file_);
    Preferences second(file_);
    gameRules(first);
    gameRules(second);
    second.setAll({{"Data01", std::int64_t{116}}, {"BestProof", std::string("116 second")}});
    // 40 loses against the 116 in the file, and "40 first" has to go with it although no other
    // rule protects BestProof.
    first.setAll({{"Data01", std::int64_t{40}}, {"BestProof", std::string("40 first")}});
    first.setBool("Sound", true);  // a later save of the lower game must not bring its proof back
    EXPECT_EQ(Preferences(file_).values(),
              (Values{{"Data01", std::int64_t{116}}, {"BestProof", std::string("116 second")}, {"Sound", true}}));
    // 300 beats 116, so this time the number and its proof both replace what the file holds.
    first.setAll({{"Data01", std::int64_t{300}}, {"BestProof", std::string("300 first")}});
    EXPECT_EQ(Preferences(file_).getString("BestProof"), "300 first");
}

// A save the device refuses: what makes it fail, and what the message says.
struct RefusedSave {
    const char* name;
    // Runs before the store is opened and may change the whole process, such as its file size
    // limit.
    std::function<std::string(const fs::path& dir)> arrange;  // gives the store's file
    // Takes back what arrange did to the process; an empty function where it touched just the
    // test's folder.
    std::function<void()> undo;
    // A part of the system's error text. The full-disk case expects "File too large" because a
    // size limit stops the write, not a lack of space.
    const char* reason;
};

// Files may grow to a few bytes only, as on a full disk.
void fillTheDisk() {
    // By default this signal ends the process. Ignored, it lets the write fail with an error the
    // store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Eight bytes is less than even {"Data01":300}, which needs 14. The hard limit stays unlimited
    // because a process without privileges can lower it but not raise it again.
    struct rlimit tiny {8, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
}
void emptyTheDisk() {
    struct rlimit none {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
    // Restored after the limit is lifted, so that no write in between can end the process.
    std::signal(SIGXFSZ, SIG_DFL);
}

// Both ways of failing must look alike to the game: a message per save, values still readable, and
// no temporary file left.
TEST_F(PreferencesTest, ARefusedSaveKeepsThisRunsValuesAndSaysWhy) {
    const std::vector<RefusedSave> cases = {
        {"full disk",
         [](const fs::path& dir) {
             fillTheDisk();
             return (dir / "preferences.json").string();
         },
         emptyTheDisk, "File too large"},
        {"a file where the folder should be",
         [this](const fs::path& dir) {
             // A plain file takes the folder's name, so the folder can be neither opened nor
             // created.
             writeFile((dir / "quarvo").string(), "not a folder");
             return (dir / "quarvo" / "preferences.json").string();
         },
         [] {}, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reasons;
        // The hook refers to a vector that dies with this round, which is why it is cleared inside
        // the loop.
        Preferences::setSaveFailedHook([&reasons](const std::string& why) { reasons.push_back(why); });
        const std::string file = c.arrange(dir_);
        Preferences prefs(file);
        prefs.setInteger("Data01", 300);
        prefs.setBool("Sound", true);
        // Undone before any check: a failing ASSERT leaves the test, and the size limit would then
        // hit later tests and even output redirected to a file.
        c.undo();
        Preferences::setSaveFailedHook(nullptr);

        // An ASSERT because reasons[0] is read next. Two sets outside a batch are two saves, hence
        // two messages.
        ASSERT_EQ(reasons.size(), 2u) << "every refused save says so";
        EXPECT_NE(reasons[0].find(c.reason), std::string::npos) << reasons[0];
        EXPECT_EQ(prefs.getInteger("Data01"), 300) << "the game goes on with its values";
        EXPECT_TRUE(prefs.getBool("Sound"));
        // In the second case the parent path is a file, not a folder. Given an error code, the
        // iterator then starts at its end instead of throwing, and the loop is skipped.
        std::error_code missingFolder;
        for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path(), missingFolder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// A refused value stays pending: nothing retries it by itself here, but the next save must write
// it together with its own.
TEST_F(PreferencesTest, ValuesARefusedSaveHeldAreSavedByTheNextOne) {
    Preferences prefs(file_);
    fillTheDisk();
    prefs.setInteger("Data01", 300);
    emptyTheDisk();
    prefs.setBool("Sound", true);
    EXPECT_EQ(Preferences(file_).values(), (Values{{"Data01", std::int64_t{300}}, {"Sound", true}}));
}

// Several games saving into one file at the same moment, each its own process.
struct Racer {
    int best;           // the best score it saves, twice over
    bool registers;     // saves the name "kim" as registered
};

// One game's saves: a switch, its best, a switch again, its best again.
void race(const std::string& file, const Racer& racer, int startPipe) {
    char go = 0;
    // Blocks until the parent writes. If the pipe closes without a byte for this game, status 3
    // makes the parent's check fail.
    if (::read(startPipe, &go, 1) != 1) ::_exit(3);
    // Opened after the start signal, so that loading takes part in the race as well.
    Preferences prefs(file);
    gameRules(prefs);
    prefs.setBool("Sound", racer.best % 2 == 0);
    if (racer.registers) registerName(prefs, "kim");
    prefs.setInteger("Data01", racer.best);
    // Every game writes the same 2, so the result can be checked whichever game saves last.
    prefs.setInteger("BGMNumData2", 2);
    // By now a higher best may be in the file: the game with 32 must not push back the 80 saved
    // between its two attempts.
    prefs.setInteger("Data01", racer.best);
    ::_exit(0);
}

TEST_F(PreferencesTest, GamesSavingAtOnceNeverLowerTheBestNorDropTheName) {
    // Each round has exactly one registering game, so kim is expected every time, while the
    // highest best changes its place in the start order.
    const std::vector<std::vector<Racer>> rounds = {
        {{80, false}, {32, true}},
        {{32, true}, {80, false}},
        {{50, false}, {120, false}, {70, true}},
        {{300, true}, {10, false}, {200, false}},
    };
    // The scheduler decides how the saves interleave; repeating gives it more chances to hit a bad
    // order.
    constexpr int kRepeats = 5;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            SCOPED_TRACE("round " + std::to_string(r) + ", repeat " + std::to_string(repeat));
            fs::remove_all(dir_);
            fs::create_directories(dir_);
            int start[2];
            ASSERT_EQ(::pipe(start), 0);
            std::vector<pid_t> games;
            int highest = 0;
            for (const Racer& racer : rounds[r]) {
                highest = std::max(highest, racer.best);
                const pid_t game = ::fork();
                ASSERT_GE(game, 0);
                // The child gives up its copy of the write end, otherwise its own read could never
                // see the pipe close.
                if (game == 0) {
                    ::close(start[1]);
                    race(file_, racer, start[0]);
                }
                games.push_back(game);
            }
            ::close(start[0]);
            // One byte per game, and each game reads just one. The bytes wait in the pipe, so a
            // child that starts late still finds its own.
            const std::string go(games.size(), 'g');
            ASSERT_EQ(::write(start[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
            ::close(start[1]);
            // All games must have ended before the file is judged, or a save could still be under
            // way.
            for (pid_t game : games) {
                int status = 0;
                ::waitpid(game, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            Preferences after(file_);
            EXPECT_EQ(after.getInteger("Data01"), highest);
            EXPECT_EQ(after.getString("MyName"), "kim");
            EXPECT_TRUE(after.getBool("MyNameCheck"));
            EXPECT_EQ(after.getInteger("BGMNumData2"), 2);
            EXPECT_TRUE(otherFiles().empty()) << "no copy aside, no temporary file";
        }
    }
}

// The store's second copy elsewhere (the browser's storage), which another tab of the
// game may have written since this one last copied.
struct CopyCase {
    const char* name;
    std::function<void(Preferences& prefs)> play;  // what this game sets before the copy
    std::optional<std::string> stored;             // the copy as it is now; none: no copy yet
    Values merged;                                 // what goes into the copy (and the file)
};

// mergeIntoCopy returns the text to put into the copy, and copyDone reports whether that worked.
// With a readable copy present just this game's own changes go over it: in the name case the 30
// read from the file is absent from the result, because it was never set.
TEST_F(PreferencesTest, ACopyElsewhereGetsThisGamesChangesMergedOverIt) {
    const std::vector<CopyCase> cases = {
        {"another tab scored higher",
         [](Preferences& p) { p.setBool("Sound", true); },
         std::string(R"({"Data01": 80})"),
         {{"Data01", std::int64_t{80}}, {"Sound", true}}},
        {"this tab scored higher",
         [](Preferences& p) { p.setInteger("Data01", 120); },
         std::string(R"({"Data01": 80, "BGM": true})"),
         {{"Data01", std::int64_t{120}}, {"BGM", true}}},
        {"another tab registered a name",
         [](Preferences& p) { p.setString("MyName", "lee"); },
         std::string(R"({"MyName": "kim", "MyNameCheck": true})"),
         {{"MyName", std::string("kim")}, {"MyNameCheck", true}}},
        {"no copy yet: all this game knows",
         [](Preferences& p) { p.setBool("Sound", true); },
         std::nullopt,
         {{"Data01", std::int64_t{30}}, {"Sound", true}}},
        {"an unreadable copy is replaced by all this game knows",
         [](Preferences& p) { p.setBool("Sound", true); },
         std::string("{\"Data01\": 9"),
         {{"Data01", std::int64_t{30}}, {"Sound", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // 30 is read, not set. It reaches the result only where there is no usable copy and
        // everything known is written.
        writeFile(file_, R"({"Data01": 30})");
        Preferences prefs(file_);
        gameRules(prefs);
        c.play(prefs);
        // Null stands for "no copy yet", which is different from a copy that exists but cannot be
        // read.
        const std::string text = c.stored ? prefs.mergeIntoCopy(&*c.stored) : prefs.mergeIntoCopy(nullptr);
        prefs.copyDone(true);
        Values merged;
        ASSERT_TRUE(Preferences::parse(text, merged));
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(prefs.values(), c.merged) << "this game sees what the others saved";
        EXPECT_EQ(Preferences(file_).values(), c.merged) << "the file follows the copy";
    }
}

// Changes count as copied when copyDone(true) says so, not when they are handed out by
// mergeIntoCopy.
TEST_F(PreferencesTest, ACopyThatWasNotKeptGoesIntoTheNextOne) {
    Preferences prefs(file_);
    gameRules(prefs);
    prefs.setInteger("Data01", 90);
    const std::string stored = R"({"Data01": 10})";
    prefs.mergeIntoCopy(&stored);
    prefs.copyDone(false);  // the browser refused it (storage full)
    prefs.setBool("Sound", true);
    Values merged;
    // The copy still says 10. Had the store forgotten 90 after the refused attempt, 10 would come
    // out here.
    ASSERT_TRUE(Preferences::parse(prefs.mergeIntoCopy(&stored), merged));
    prefs.copyDone(true);
    EXPECT_EQ(merged, (Values{{"Data01", std::int64_t{90}}, {"Sound", true}}));

    // Once kept, a later copy carries only what changed since.
    const std::string newer = R"({"Data01": 500, "Sound": false})";
    // Sound is the telling value: true was already kept, so it is no new change and the other
    // tab's false stands. 500 would win over 90 in any case.
    ASSERT_TRUE(Preferences::parse(prefs.mergeIntoCopy(&newer), merged));
    EXPECT_EQ(merged, (Values{{"Data01", std::int64_t{500}}, {"Sound", false}}));
}

}  // namespace
