// Preferences: the key-value store that outlives the process.
//
// Values are bool, integer or text; reading an absent key (or one of another type)
// yields false, 0 or empty. Every set is written at once: the whole store goes to a
// temporary file that is then renamed over the old one, so a crash never leaves a
// half-written file. A missing file is a first run. An unreadable or corrupt file
// gives the defaults, one log line, and the bad file is moved aside (renamed with a
// ".corrupt" suffix), never overwritten.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace engine {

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

    const std::string& file() const { return file_; }
    const std::map<std::string, Value>& values() const { return values_; }
    // Re-reads the file (as a restarted app would).
    void reload();

    // The default file: the per-user data folder ($XDG_DATA_HOME or ~/.local/share)
    // + "/quarvo/preferences.json".
    static std::string defaultFile();

    // Parses the file format; false for a corrupt text. Exposed for the fuzzer.
    static bool parse(const std::string& text, std::map<std::string, Value>& out);

private:
    void save() const;

    std::string file_;
    std::map<std::string, Value> values_;
};

}  // namespace engine
