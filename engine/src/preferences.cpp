// The key-value store that outlives the process: one JSON object in one file.
//
// What a player saved must never vanish silently. Writes go to a temporary file that
// is synced and then renamed over the old one, so the file on disk is always either
// the old or the new store. A file that cannot be read as a store is moved aside
// (never overwritten or deleted) and the game starts from the defaults.
#include "engine/preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace engine {
namespace {

using Json = nlohmann::json;
using ValueMap = std::map<std::string, Preferences::Value>;

// What was found where the store should be.
enum class FileState { Missing, Good, Bad };

struct LoadResult {
    FileState state = FileState::Missing;
    std::string problem;                  // why a bad file is bad
    std::vector<std::string> ignoredKeys;  // values of a kind the store does not keep
};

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
    } else if (json.is_string()) {
        value = json.get<std::string>();
    } else {
        return false;
    }
    return true;
}

// Parses the file format; the keys with values of other kinds are listed, not kept.
bool parseValues(const std::string& text, ValueMap& out, std::vector<std::string>* ignored) {
    out.clear();
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    for (const auto& [key, item] : json.items()) {
        Preferences::Value value;
        if (toValue(item, value)) {
            out[key] = std::move(value);
        } else if (ignored) {
            ignored->push_back(key);
        }
    }
    return true;
}

// Reads a whole file. Returns Missing when there is no file, Bad when it cannot be read.
FileState readFile(const std::string& path, std::string& text, std::string& problem) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return FileState::Missing;
        problem = std::strerror(errno);
        return FileState::Bad;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            problem = std::strerror(errno);
            ::close(fd);
            return FileState::Bad;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return FileState::Good;
}

LoadResult loadFile(const std::string& path, ValueMap& values) {
    LoadResult result;
    values.clear();
    std::string text;
    result.state = readFile(path, text, result.problem);
    if (result.state == FileState::Good && !parseValues(text, values, &result.ignoredKeys)) {
        result.state = FileState::Bad;
        result.problem = "not a JSON object";
    }
    return result;
}

// The first free "<file>.corrupt", "<file>.corrupt-1", ... name.
std::string freeAsideName(const std::string& file) {
    std::string name = file + ".corrupt";
    std::error_code ec;
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n) {
        name = file + ".corrupt-" + std::to_string(n);
    }
    return name;
}

// Moves a bad file out of the way, keeping its bytes, with one log line.
// Returns false when it stayed in place (then it must not be written over).
bool moveAside(const std::string& file, const std::string& problem) {
    std::string aside = freeAsideName(file);
    if (std::rename(file.c_str(), aside.c_str()) != 0) {
        log("engine", "preferences %s could not be read (%s) and could not be moved aside (%s); using defaults",
            file.c_str(), problem.c_str(), std::strerror(errno));
        return false;
    }
    log("engine", "preferences %s could not be read (%s); using defaults, the file is kept as %s", file.c_str(),
        problem.c_str(), aside.c_str());
    return true;
}

void logIgnoredKeys(const std::string& file, const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        log("engine", "preferences %s: key \"%s\" is not a bool, integer or text; ignored", file.c_str(),
            key.c_str());
    }
}

Json toJson(const ValueMap& values) {
    Json json = Json::object();
    for (const auto& entry : values) {
        // A named reference, not a structured binding: clang 14 cannot capture those.
        const std::string& key = entry.first;
        std::visit([&json, &key](const auto& v) { json[key] = v; }, entry.second);
    }
    return json;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Makes a finished rename survive a power cut as well.
void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Replaces `file` with `text`: temporary file in the same folder, fsync, rename.
bool replaceFile(const std::string& file, const std::string& text, std::string& problem) {
    std::filesystem::path path(file);
    std::string folder = path.parent_path().string();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string temp = file + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    if (!written) problem = std::strerror(errno);
    if (::close(fd) != 0 && written) {
        written = false;
        problem = std::strerror(errno);
    }
    if (written && std::rename(temp.c_str(), file.c_str()) != 0) {
        written = false;
        problem = std::strerror(errno);
    }
    if (!written) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace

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
    const std::int64_t* v = std::get_if<std::int64_t>(&it->second);
    if (!v) return 0;
    if (*v > INT_MAX) return INT_MAX;
    if (*v < INT_MIN) return INT_MIN;
    return static_cast<int>(*v);
}

std::string Preferences::getString(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string();
}

void Preferences::setBool(const std::string& key, bool value) {
    values_[key] = value;
    save();
}

void Preferences::setInteger(const std::string& key, int value) {
    values_[key] = std::int64_t{value};
    save();
}

void Preferences::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    save();
}

void Preferences::reload() {
    LoadResult result = loadFile(file_, values_);
    // A missing file is a first run and says nothing.
    if (result.state == FileState::Bad) moveAside(file_, result.problem);
    logIgnoredKeys(file_, result.ignoredKeys);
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

void Preferences::save() const {
    // A file that went bad since loading (or could not be moved aside then) holds a
    // player's data we cannot read; it is moved aside before anything replaces it.
    ValueMap onDisk;
    LoadResult current = loadFile(file_, onDisk);
    if (current.state == FileState::Bad && !moveAside(file_, current.problem)) return;

    // Text that is not valid UTF-8 is stored with replacement characters rather than
    // failing the whole write.
    std::string text = toJson(values_).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
    std::string problem;
    if (!replaceFile(file_, text, problem)) {
        log("engine", "preferences %s could not be saved (%s)", file_.c_str(), problem.c_str());
    }
}

}  // namespace engine
