// The key-value store that outlives the process: one JSON object in one file.
//
// What a player saved must never vanish silently. Writes go to a fresh temporary file
// that is synced and then renamed over the old one, so the file on disk is always
// either the old or the new store. A file that cannot be read as a store is moved aside
// (never overwritten or deleted) and the game starts from the defaults; a value that
// cannot be read as what the game writes there is kept in a copy of the whole file
// before it is replaced. Each save starts from the file as it is now, so a second game
// on the same file keeps what it saved.
#include "engine/preferences.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "preference_file.h"
#include "preference_lock.h"
#include "preference_reader.h"

namespace engine {
namespace {

using Json = nlohmann::json;
using ValueMap = std::map<std::string, Preferences::Value>;
using preffile::FileState;

constexpr const char* kCorruptSuffix = ".corrupt";
constexpr const char* kUnreadableSuffix = ".unreadable";

// Turns one JSON value into a stored value; false for kinds the store does not keep.
bool toValue(const Json& json, Preferences::Value& value) {
    if (json.is_boolean()) {
        value = json.get<bool>();
    } else if (json.is_number_unsigned()) {
        // Above the int64 range only in a hand-edited file; keep it as the largest.
        auto number = json.get<std::uint64_t>();
        value = number > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(number);
    } else if (json.is_number_integer()) {
        value = json.get<std::int64_t>();
    } else if (json.is_number_float()) {
        // A whole number written as 5000.0 is that number; 1.5 or 1e30 is not one.
        double number = json.get<double>();
        if (std::trunc(number) != number || number < -9.2e18 || number > 9.2e18) return false;
        value = static_cast<std::int64_t>(number);
    } else if (json.is_string()) {
        value = json.get<std::string>();
    } else {
        return false;
    }
    return true;
}

// A whole decimal number written as text ("5000", "-3"), nothing around it.
bool wholeNumberText(const std::string& text, std::int64_t& out) {
    const std::size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() <= digits || text.size() > 19 + digits) return false;
    if (text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// The value as an int when it is exactly one: an integer in range or such a text.
bool exactInt(const Preferences::Value& value, int& out) {
    std::int64_t number = 0;
    if (const auto* stored = std::get_if<std::int64_t>(&value)) {
        number = *stored;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        if (!wholeNumberText(*text, number)) return false;
    } else {
        return false;
    }
    if (number < INT_MIN || number > INT_MAX) return false;
    out = static_cast<int>(number);
    return true;
}

// Whether `onDisk` can be read, losing nothing, as the kind of `wanted`.
bool readableAs(const Json& onDisk, const Preferences::Value& wanted) {
    Preferences::Value disk;
    if (!toValue(onDisk, disk)) return false;
    if (std::holds_alternative<std::int64_t>(wanted)) {
        int ignored = 0;
        return exactInt(disk, ignored);
    }
    return disk.index() == wanted.index();
}

const char* kindName(const Preferences::Value& value) {
    if (std::holds_alternative<bool>(value)) return "bool";
    if (std::holds_alternative<std::int64_t>(value)) return "whole number";
    return "text";
}

// Keeps the values of the kinds the store reads; lists the keys of other kinds.
void typedValues(const Json& json, ValueMap& out, std::vector<std::string>* ignored) {
    out.clear();
    for (const auto& [key, item] : json.items()) {
        Preferences::Value value;
        if (toValue(item, value)) {
            out[key] = std::move(value);
        } else if (ignored) {
            ignored->push_back(key);
        }
    }
}

// The file's text as a store; not readable for anything else.
prefread::StoreText parseStore(const std::string& text) { return prefread::readStoreText(text); }

bool parseValues(const std::string& text, ValueMap& out, std::vector<std::string>* ignored) {
    out.clear();
    prefread::StoreText store = parseStore(text);
    if (!store.readable) return false;
    typedValues(store.object, out, ignored);
    return true;
}

Json toJson(const Preferences::Value& value) {
    return std::visit([](const auto& v) { return Json(v); }, value);
}

Json toJson(const ValueMap& values) {
    Json json = Json::object();
    for (const auto& [key, value] : values) json[key] = toJson(value);
    return json;
}

// Moves a bad file out of the way, keeping its bytes, with one log line.
// Returns false when it stayed in place (then it must not be written over).
bool moveAsideCorrupt(const std::string& file, const std::string& path, const std::string& problem) {
    std::string kept;
    std::string why;
    if (!preffile::moveAside(path, kCorruptSuffix, kept, why)) {
        log("engine", "preferences %s could not be read (%s) and could not be moved aside (%s); using defaults",
            file.c_str(), problem.c_str(), why.c_str());
        return false;
    }
    log("engine", "preferences %s could not be read (%s); using defaults, the file is kept as %s", file.c_str(),
        problem.c_str(), kept.c_str());
    return true;
}

void logIgnoredKeys(const std::string& file, const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        log("engine", "preferences %s: key \"%s\" is not a bool, whole number or text; read as absent",
            file.c_str(), key.c_str());
    }
}

// Keys that lost their value in the reading; the file is copied aside before a save.
void logLostKeys(const std::string& file, const prefread::StoreText& store) {
    for (const auto& key : store.notUtf8Keys) {
        log("engine", "preferences %s: the value of \"%s\" is not UTF-8 text; read as absent", file.c_str(),
            key.c_str());
    }
    for (const auto& key : store.duplicateKeys) {
        log("engine", "preferences %s: key \"%s\" is written more than once; the first value is read",
            file.c_str(), key.c_str());
    }
}

std::function<void()>& savedHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const std::string&)>& saveFailedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

void Preferences::setSavedHook(std::function<void()> hook) { savedHook() = std::move(hook); }

void Preferences::setSaveFailedHook(std::function<void(const std::string&)> hook) {
    saveFailedHook() = std::move(hook);
}

void Preferences::reportSaveFailed(const std::string& reason) {
    if (saveFailedHook()) saveFailedHook()(reason);
}

Preferences::Batch::Batch(Preferences& prefs) : prefs_(prefs) { ++prefs_.batchDepth_; }

Preferences::Batch::~Batch() {
    if (--prefs_.batchDepth_ == 0 && !prefs_.unsaved_.empty()) prefs_.save();
}

Preferences::Preferences(std::string file) : file_(std::move(file)) { reload(); }

bool Preferences::getBool(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    const bool* v = std::get_if<bool>(&it->second);
    return v ? *v : false;
}

int Preferences::getInteger(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (const std::int64_t* v = std::get_if<std::int64_t>(&it->second)) {
        if (*v > INT_MAX) return INT_MAX;
        if (*v < INT_MIN) return INT_MIN;
        return static_cast<int>(*v);
    }
    int number = 0;
    return exactInt(it->second, number) ? number : 0;
}

std::string Preferences::getString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void Preferences::setBool(const std::string& key, bool value) { set(key, value); }

void Preferences::setInteger(const std::string& key, int value) { set(key, std::int64_t{value}); }

void Preferences::setString(const std::string& key, const std::string& value) { set(key, value); }

void Preferences::setAll(const std::vector<std::pair<std::string, Value>>& values) {
    Batch together(*this);
    for (const auto& [key, value] : values) set(key, value);
}

void Preferences::keepHighest(const std::string& key, std::vector<std::string> companions) {
    keepHighest_[key] = std::move(companions);
}

void Preferences::keepWhileFlagged(const std::string& flag, std::vector<std::string> keys) {
    guards_.push_back({flag, std::move(keys)});
}

void Preferences::set(const std::string& key, Value value) {
    values_[key] = value;
    copyPending_[key] = value;
    unsaved_[key] = std::move(value);
    if (batchDepth_ == 0) save();
}

void Preferences::reload() {
    unsaved_.clear();
    written_.clear();
    values_.clear();
    if (file_.empty()) return;  // in memory only
    path_ = preffile::resolvedPath(file_);
    std::string text;
    std::string problem;
    FileState state = preffile::readRegularFile(path_, text, problem);
    if (state == FileState::NotAFile) {
        log("engine", "preferences %s are not read or saved: %s, not a regular file", file_.c_str(), problem.c_str());
        return;
    }
    const int removed = preffile::removeLeftoverTemporaries(path_);
    if (removed > 0) {
        log("engine", "preferences %s: removed %d temporary files left by games that ended mid-save", file_.c_str(),
            removed);
    }
    std::vector<std::string> ignored;
    if (state == FileState::Good) {
        prefread::StoreText store = parseStore(text);
        if (store.readable) {
            typedValues(store.object, values_, &ignored);
            logLostKeys(file_, store);
        } else {
            state = FileState::Bad;
            problem = store.problem;
        }
    }
    // A missing file is a first run and says nothing.
    if (state == FileState::Bad) moveAsideCorrupt(file_, path_, problem);
    logIgnoredKeys(file_, ignored);
}

std::string Preferences::refusal(const std::string& file) {
    std::string reason = preffile::notAFileReason(file);
    return reason.empty() ? reason : "the preferences " + file + " " + reason + ", not a regular file";
}

std::string Preferences::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/quarvo/preferences.json";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quarvo/preferences.json";
}

bool Preferences::parse(const std::string& text, std::map<std::string, Value>& out) {
    return parseValues(text, out, nullptr);
}

// The merge rules two games on one file follow; a friend of the store, so that its
// header need not know the file format.
struct detail::PreferenceMerge {
    // `mine` over what the file (or a copy) holds now; the keys written go into `written`.
    static bool into(Preferences& prefs, Json& onDisk, const std::string& diskText, bool keepCopy,
                     const ValueMap& mine, std::set<std::string>& written, std::string& problem);
    // The keys another game's flag holds back when this game saves `mine`.
    static std::set<std::string> heldBack(const Preferences& prefs, const Json& onDisk, const ValueMap& mine);
    // The companions of keepHighest() keys whose file value beats `mine`.
    static std::set<std::string> outscoredCompanions(const Preferences& prefs, const Json& onDisk,
                                                     const ValueMap& mine);
};

std::set<std::string> detail::PreferenceMerge::heldBack(const Preferences& prefs, const Json& onDisk,
                                                       const ValueMap& mine) {
    using Value = Preferences::Value;
    std::set<std::string> held;
    for (const auto& guard : prefs.guards_) {
        auto flag = onDisk.find(guard.flag);
        if (flag == onDisk.end() || !flag->is_boolean() || !flag->get<bool>()) continue;
        auto own = mine.find(guard.flag);
        if (own != mine.end() && own->second == Value{true}) continue;  // this game registers its own
        held.insert(guard.flag);
        held.insert(guard.keys.begin(), guard.keys.end());
    }
    return held;
}

std::set<std::string> detail::PreferenceMerge::outscoredCompanions(const Preferences& prefs, const Json& onDisk,
                                                                  const ValueMap& mine) {
    std::set<std::string> outscored;
    for (const auto& [key, companions] : prefs.keepHighest_) {
        auto own = mine.find(key);
        auto disk = onDisk.find(key);
        if (own == mine.end() || disk == onDisk.end() || !std::holds_alternative<std::int64_t>(own->second)) continue;
        Preferences::Value stored;
        int diskNumber = 0;
        if (toValue(*disk, stored) && exactInt(stored, diskNumber) && diskNumber > std::get<std::int64_t>(own->second))
            outscored.insert(companions.begin(), companions.end());
    }
    return outscored;
}

bool detail::PreferenceMerge::into(Preferences& prefs, Json& onDisk, const std::string& diskText, bool keepCopy,
                                   const ValueMap& mine, std::set<std::string>& written, std::string& problem) {
    bool keptAside = false;
    // A file that lost a value in the reading is kept whole before this save drops it.
    auto copyAside = [&](const char* why) {
        if (keptAside) return true;
        std::string kept;
        std::string copyProblem;
        if (!preffile::keepCopy(prefs.path_, kUnreadableSuffix, diskText, kept, copyProblem)) {
            log("engine", "preferences %s not saved: %s and the file could not be copied aside (%s)", prefs.file_.c_str(),
                why, copyProblem.c_str());
            problem = "the file could not be copied aside (" + copyProblem + ")";
            return false;
        }
        log("engine", "preferences %s: %s; the file as it was is kept as %s", prefs.file_.c_str(), why, kept.c_str());
        keptAside = true;
        return true;
    };
    if (keepCopy && !copyAside("it held values that could not be read")) return false;

    const std::set<std::string> held = heldBack(prefs, onDisk, mine);
    const std::set<std::string> outscored = outscoredCompanions(prefs, onDisk, mine);
    for (const auto& [key, value] : mine) {
        if (held.count(key)) continue;  // saved later, with this game's own flag
        if (outscored.count(key)) {
            written.insert(key);  // belongs to this game's lower score: the file's stays
            continue;
        }
        auto found = onDisk.find(key);
        if (found != onDisk.end()) {
            Preferences::Value disk;
            const bool typed = toValue(*found, disk);
            int diskNumber = 0;
            if (prefs.keepHighest_.count(key) && std::holds_alternative<std::int64_t>(value) && typed &&
                exactInt(disk, diskNumber) && diskNumber > std::get<std::int64_t>(value)) {
                written.insert(key);
                continue;  // another game got further; its value stays
            }
            auto before = prefs.written_.find(key);
            const bool ours = typed && before != prefs.written_.end() && before->second == disk;
            if (!ours && !readableAs(*found, value)) {
                const std::string why = "\"" + key + "\" held a value that is not a " + kindName(value);
                if (!copyAside(why.c_str())) return false;
            }
        }
        onDisk[key] = toJson(value);
        written.insert(key);
    }
    return true;
}

void Preferences::save() {
    if (file_.empty()) return;  // in memory only
    const std::string problem = trySave();
    if (problem.empty()) {
        if (savedHook()) savedHook()();
        return;
    }
    log("engine", "preferences %s could not be saved (%s)", file_.c_str(), problem.c_str());
    reportSaveFailed(problem);
}

std::string Preferences::trySave() {
    // Nothing, not even a lock file, is made beside what is not a store.
    const std::string refused = preffile::notAFileReason(path_);
    if (!refused.empty()) return "it " + refused + ", not a regular file";
    std::string text;
    std::string problem;
    // The folder first: the lock file lives in it.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::create_directories(folder, ec) && ec)
        return "the folder " + folder + " cannot be made (" + ec.message() + ")";
    preffile::WriteLock lock(path_);
    if (!lock.held()) return lock.problem();

    FileState state = preffile::readRegularFile(path_, text, problem);
    if (state == FileState::NotAFile) return problem + ", not a regular file";
    prefread::StoreText store;
    if (state == FileState::Good) {
        store = parseStore(text);
        if (!store.readable) {
            state = FileState::Bad;
            problem = store.problem;
        }
    }
    // A file that went bad since loading (or could not be moved aside then) holds a
    // player's data we cannot read; it is moved aside before anything replaces it.
    if (state == FileState::Bad && !moveAsideCorrupt(file_, path_, problem))
        return "the unreadable file could not be moved aside";
    Json onDisk;
    std::set<std::string> written;
    if (state == FileState::Good) {
        onDisk = std::move(store.object);
        if (!detail::PreferenceMerge::into(*this, onDisk, text, store.lostSomething(), unsaved_, written, problem)) return problem;
    } else {
        // No file to start from: everything this game knows.
        onDisk = toJson(values_);
        for (const auto& [key, value] : unsaved_) written.insert(key);
    }

    // Text that is not valid UTF-8 is stored with replacement characters rather than
    // failing the whole write.
    std::string out = onDisk.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!preffile::replaceFile(path_, out, problem)) return problem;
    typedValues(onDisk, values_, nullptr);
    for (const auto& key : written) {
        auto it = values_.find(key);
        if (it != values_.end()) written_[key] = it->second;
        unsaved_.erase(key);
    }
    return {};
}

std::string Preferences::mergeIntoCopy(const std::string* copyText) {
    for (auto& [key, value] : copyPending_) copyInFlight_[key] = std::move(value);
    copyPending_.clear();
    copyWritten_.clear();
    Json merged;
    prefread::StoreText copy;
    if (copyText) copy = parseStore(*copyText);
    std::string problem;
    if (copy.readable && detail::PreferenceMerge::into(*this, copy.object, *copyText, copy.lostSomething(), copyInFlight_, copyWritten_, problem)) {
        merged = std::move(copy.object);
    } else {
        // No copy yet (a first visit, or storage cleared since): all this game knows.
        if (copyText) {
            log("engine", "preferences: the copy kept elsewhere could not be read (%s); this game's settings replace it",
                (problem.empty() ? copy.problem : problem).c_str());
        }
        merged = toJson(values_);
        for (const auto& [key, value] : copyInFlight_) copyWritten_.insert(key);
    }
    std::string out = merged.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    if (!file_.empty()) {
        if (preffile::replaceFile(path_, out, problem)) {
            typedValues(merged, values_, nullptr);
            for (const auto& key : copyWritten_) {
                auto it = values_.find(key);
                if (it != values_.end()) written_[key] = it->second;
            }
        } else {
            log("engine", "preferences %s could not take the merged copy (%s)", file_.c_str(), problem.c_str());
        }
    }
    return out;
}

void Preferences::copyDone(bool kept) {
    for (auto& [key, value] : copyInFlight_) {
        // Held back by another game's flag, or not kept at all: part of the next copy,
        // unless this game has set the key again since.
        if (kept && copyWritten_.count(key)) continue;
        copyPending_.try_emplace(key, std::move(value));
    }
    copyInFlight_.clear();
    copyWritten_.clear();
}

}  // namespace engine
