// The key-value store (first cut: in memory only; persistence follows).
#include "engine/preferences.h"

#include <climits>
#include <cstdlib>

namespace engine {

Preferences::Preferences(std::string file) : file_(std::move(file)) {}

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

void Preferences::setBool(const std::string& key, bool value) { values_[key] = value; save(); }
void Preferences::setInteger(const std::string& key, int value) { values_[key] = std::int64_t{value}; save(); }
void Preferences::setString(const std::string& key, const std::string& value) { values_[key] = value; save(); }

void Preferences::reload() {}

std::string Preferences::defaultFile() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/quarvo/preferences.json";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/share/quarvo/preferences.json";
}

bool Preferences::parse(const std::string&, std::map<std::string, Value>& out) {
    out.clear();
    return true;
}

void Preferences::save() const {}

}  // namespace engine
