// Preferences: the key-value store that outlives the process.
//
// Values are bool, integer or text; reading an absent key (or one of another type)
// yields false, 0 or empty, except that an integer also reads from a whole number
// written as a float or as text. Every set is written at once: the whole store goes to
// a fresh temporary file that is then renamed over the old one, so a crash never leaves
// a half-written file. A missing file is a first run. An unreadable or corrupt file
// gives the defaults, one log line, and the bad file is moved aside (renamed with a
// ".corrupt" suffix), never overwritten. Before a set replaces a value that could not
// be read as the kind being set, the whole file is copied to "<file>.unreadable".
//
// Two games may share one file: each save takes an exclusive lock beside the file
// ("<file>.lock"), re-reads the file and changes only the keys this game set, so another
// game's values survive; keys marked keepHighest() never go down, and keys guarded by
// keepWhileFlagged() are not replaced by a game that did not set the flag. Only a
// regular file (or a symbolic link to one, which is followed) is ever read or replaced;
// anything else stays untouched and nothing is saved.
//
// A file nested deeper than 64 levels is corrupt like any unreadable one. A value whose
// text is not UTF-8, or the second value of a key written twice, is read as absent
// alone; the whole file is copied to "<file>.unreadable" before a save drops it. A save
// keeps the file's permission bits. Temporary files of saves by games that are gone
// (killed mid-save) are removed when the store is opened.
//
// A save that cannot reach the file (a read-only folder, a full disk) keeps this run's
// values in memory, retries with the next save and tells the save-failed hook why.
//
// A store opened with an empty file name lives in memory only: nothing is read or saved
// (a game replayed to check its score must leave the player's files alone).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {
namespace detail {
struct PreferenceMerge;
}

class Preferences {
public:
    using Value = std::variant<bool, std::int64_t, std::string>;

    // Opens the store kept in `file` (created on the first set).
    explicit Preferences(std::string file);

    bool getBool(const std::string& key) const;
    int getInteger(const std::string& key) const;
    std::string getString(const std::string& key) const;
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, int value);
    void setString(const std::string& key, const std::string& value);
    // Sets every key given with one save, so the file never holds some of them without
    // the others (a name without its key, a best score without its proof).
    void setAll(const std::vector<std::pair<std::string, Value>>& values);

    // Between two games on the file, the higher integer of `key` stays, and with it the
    // file's values of `companions` (what belongs to that score, such as its proof).
    void keepHighest(const std::string& key, std::vector<std::string> companions = {});
    // While the file holds `flag` true, `flag` and `keys` keep the file's values, unless
    // this game sets `flag` true in the same save (a name registered by another game
    // stays until this one registers its own). Values held back are saved later along
    // with the flag.
    void keepWhileFlagged(const std::string& flag, std::vector<std::string> keys);

    // Every set made while a Batch lives is saved in one write when the last one ends.
    class Batch {
    public:
        explicit Batch(Preferences& prefs);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Preferences& prefs_;
    };

    const std::string& file() const { return file_; }
    const std::map<std::string, Value>& values() const { return values_; }
    // Re-reads the file (as a restarted app would).
    void reload();

    // The default file: the per-user data folder ($XDG_DATA_HOME or ~/.local/share)
    // + "/quarvo/preferences.json".
    static std::string defaultFile();

    // Why `file` cannot hold the store ("... is a FIFO, not a regular file"); empty when
    // it can (a regular file, a symbolic link to one, or no file yet).
    static std::string refusal(const std::string& file);

    // A second copy of the store kept elsewhere (the browser's storage), written after
    // the file and perhaps by another copy of the game in between. mergeIntoCopy() is
    // given that copy's text as it is now (null: there is none) and returns the text to
    // put there: the keys this game set since its last kept copy merged over it by the
    // rules two games on one file follow. The file takes the same text, so this game
    // then sees what the others saved. copyDone() says whether the copy was kept; the
    // keys of one that was not go into the next.
    std::string mergeIntoCopy(const std::string* copyText);
    void copyDone(bool kept);

    // Runs after every save that reached the file (empty by default). The browser
    // build copies the file into the browser's own storage from here.
    static void setSavedHook(std::function<void()> hook);
    // Runs with the reason after every save that did not reach the file, or the copy
    // (the browser's storage) behind it (empty by default).
    static void setSaveFailedHook(std::function<void(const std::string& reason)> hook);
    // A copy of the store elsewhere could not be kept: tells the save-failed hook.
    static void reportSaveFailed(const std::string& reason);

    // Parses the file format; false for a corrupt text. Exposed for the fuzzer.
    static bool parse(const std::string& text, std::map<std::string, Value>& out);

private:
    struct Guard {
        std::string flag;
        std::vector<std::string> keys;
    };
    void set(const std::string& key, Value value);
    void save();
    // Why the file could not take the save; empty when it did.
    std::string trySave();
    using ValueMap = std::map<std::string, Value>;
    // The merge of this game's values over what the file (or a copy) holds now reads and
    // writes the file's text; it lives with the file format, beside the store's code.
    friend struct detail::PreferenceMerge;

    std::string file_;  // as given
    std::string path_;  // where the bytes live (a symbolic link's target)
    std::map<std::string, Value> values_;
    std::map<std::string, Value> unsaved_;  // set by this game, not yet in the file
    std::map<std::string, std::vector<std::string>> keepHighest_;
    std::vector<Guard> guards_;
    std::map<std::string, Value> written_;  // what this game last put in the file per key
    int batchDepth_ = 0;
    ValueMap copyPending_;   // set since the last kept copy elsewhere
    ValueMap copyInFlight_;  // in the copy being written
    std::set<std::string> copyWritten_;
};

}  // namespace engine
