// Name patterns the ranking refuses at registration: a blocklist file of the operator's
// and the bans made at the admin desk.
//
// A pattern is a glob over the whole name (`*` any run of characters, `?` one; a
// pattern without `*` names one name, `*word*` catches it anywhere), compared without
// case and after folding look-alike characters, so "B4DW0RD", "b@dw0rd" and "badword"
// are one name: `1 l ! |` read as l, `0` as o, `3` as e, `4 @` as a, `5 $` as s.
// In a file: one pattern a line; blank lines and lines starting with `#` are skipped.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ranking {

// The name as patterns compare it: lower case, look-alikes folded.
std::string foldedName(std::string_view name);

// True when the folded name matches the folded glob.
bool matchesPattern(std::string_view name, std::string_view pattern);

// The patterns of a blocklist file; nothing when it cannot be read, with the reason in
// `error`.
std::optional<std::vector<std::string>> readBlocklist(const std::string& path, std::string& error);

// The blocklist in force, swapped whole when the file is read again (SIGHUP); safe from
// many threads at once.
class NameBlocklist {
public:
    explicit NameBlocklist(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

    bool blocks(std::string_view name) const;
    void replace(std::vector<std::string> patterns);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> patterns_;
};

}  // namespace ranking
