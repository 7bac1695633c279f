/*
 * Decides whether a player name is refused, by matching it against glob patterns. Name and pattern
 * are both folded to lower case with look-alike digits and signs turned into letters, then
 * compared as wholes. readBlocklist loads patterns from a file, and NameBlocklist holds the
 * current list under a lock so it can be replaced while names are checked.
 */
#include "server/admin/NamePatterns.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace ranking {

namespace {

char folded(char c) {
    switch (c) {
        case '1': case '!': case '|': return 'l';
        case '0': return 'o';
        case '3': return 'e';
        case '4': case '@': return 'a';
        case '5': case '$': return 's';
        default: return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
}

// Glob matching with one fallback point for the last `*`: linear in practice, and
// never more than name x pattern steps.
bool globMatches(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the last star takes one more character and matching restarts behind
            // it. For *ab against aab, the first try fails at the second a, so the star takes the
            // first a and the rest matches.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string trimmed(const std::string& line) {
    // Carriage returns are stripped too, so files with Windows line ends work.
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

std::string foldedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) out += (c == '*' || c == '?') ? c : folded(c);
    return out;
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    std::string foldedPattern = foldedName(pattern);
    std::string foldedText;
    for (char c : name) foldedText += folded(c);
    // The pattern must cover the whole name: b4d matches BAD but not BADDY, while b4d* matches
    // both.
    return globMatches(foldedText, foldedPattern);
}

std::optional<std::vector<std::string>> readBlocklist(const std::string& path, std::string& error) {
    std::error_code ignored;
    std::ifstream in(path);
    // Opening a directory as a stream can succeed on some systems, so it is tested separately.
    if (!in || std::filesystem::is_directory(path, ignored)) {
        error = "cannot read the name blocklist " + path;
        return std::nullopt;
    }
    std::vector<std::string> patterns;
    for (std::string line; std::getline(in, line);) {
        std::string pattern = trimmed(line);
        // Tested after trimming, so an indented # also starts a comment. A file with only comments
        // gives an empty list, not a failure.
        if (!pattern.empty() && pattern.front() != '#') patterns.push_back(pattern);
    }
    // Tells a read error from the normal end of the file, so a partly read list is never returned.
    if (in.bad()) {
        error = "cannot read the name blocklist " + path;
        return std::nullopt;
    }
    return patterns;
}

bool NameBlocklist::blocks(std::string_view name) const {
    // Held for the whole scan, so replace waits and a name is checked against one complete list.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& pattern : patterns_) {
        if (matchesPattern(name, pattern)) return true;
    }
    return false;
}

void NameBlocklist::replace(std::vector<std::string> patterns) {
    std::lock_guard<std::mutex> lock(mutex_);
    patterns_ = std::move(patterns);
}

std::size_t NameBlocklist::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return patterns_.size();
}

}  // namespace ranking
