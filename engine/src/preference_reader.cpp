// The store's reader: nlohmann's parser walks the text without recursion and hands each
// piece to StoreBuilder, which refuses deep nesting, keeps the first of two equal keys
// and sets aside values whose bytes are not UTF-8.
//
// The JSON parser rejects a whole text for one bad byte. Since such a byte can only sit
// inside a string without breaking the text's structure, each one is first replaced by
// a marker character the text does not hold; a key or value that comes back with the
// marker in it is the one that held the bad byte.
#include "preference_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

namespace engine::prefread {
namespace {

using Json = nlohmann::json;

// Length of the well-formed UTF-8 sequence that starts at text[i], 0 if none does.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// A noncharacter (U+FDD0..U+FDEF) that the text holds neither as bytes nor as an escape.
std::optional<std::string> freeMarker(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (unsigned code = 0xFDD0; code <= 0xFDEF; ++code) {
        const std::string bytes{'\xEF', static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (code & 0x3F))};
        char escape[8];
        std::snprintf(escape, sizeof escape, "%04x", code);
        if (text.find(bytes) == std::string::npos && lower.find(escape) == std::string::npos) return bytes;
    }
    return std::nullopt;
}

// The text with every byte that is not part of a UTF-8 sequence replaced by `marker`.
std::string markBadBytes(const std::string& text, const std::string& marker) {
    std::string marked;
    marked.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            marked += marker;
            ++i;
        } else {
            marked.append(text, i, length);
            i += length;
        }
    }
    return marked;
}

class StoreBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit StoreBuilder(std::string marker) : marker_(std::move(marker)) {}

    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    bool string(string_t& value) override {
        noteMarker(value);
        return place(std::move(value));
    }
    bool binary(binary_t& value) override { return place(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (skipped_ > 0) return true;
        if (open_.size() == 1) topKey_ = name;
        noteMarker(name);
        Json& object = *open_.back();
        if (object.contains(name)) {
            skipNext_ = true;  // the first value of a key is the one kept
            if (open_.size() == 1) duplicates_.insert(name);
            else duplicates_.insert(topKey_);
        }
        key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        if (problem_.empty()) problem_ = error.what();
        return false;
    }

    StoreText finish(bool parsed) {
        StoreText result;
        if (!parsed || !root_.is_object()) {
            result.problem = !problem_.empty() ? problem_ : "not a JSON object";
            return result;
        }
        for (const auto& name : notUtf8_) {
            root_.erase(name);
            result.notUtf8Keys.push_back(shownName(name));
        }
        for (const auto& name : duplicates_)
            if (!notUtf8_.count(name)) result.duplicateKeys.push_back(shownName(name));
        result.readable = true;
        result.object = std::move(root_);
        return result;
    }

private:
    bool place(Json value) {
        if (skipped_ > 0) return true;
        if (skipNext_) {
            skipNext_ = false;
            return true;
        }
        if (open_.empty()) {
            root_ = std::move(value);
            last_ = &root_;
        } else if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            last_ = &open_.back()->back();
        } else {
            last_ = &(*open_.back())[key_];
            *last_ = std::move(value);
        }
        return true;
    }

    bool open(Json container) {
        if (++depth_ > kMaxDepth) {
            problem_ = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
            return false;
        }
        if (skipped_ > 0 || skipNext_) {
            skipNext_ = false;
            ++skipped_;
            return true;
        }
        place(std::move(container));
        open_.push_back(last_);
        return true;
    }

    bool close() {
        --depth_;
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        open_.pop_back();
        return true;
    }

    void noteMarker(const std::string& text) {
        if (skipped_ > 0 || skipNext_ || open_.empty() || marker_.empty()) return;
        if (text.find(marker_) != std::string::npos) notUtf8_.insert(topKey_);
    }

    // A key as it may appear in a log line: the bad bytes shown as U+FFFD.
    std::string shownName(std::string name) const {
        if (marker_.empty()) return name;
        for (std::size_t at = name.find(marker_); at != std::string::npos; at = name.find(marker_, at))
            name.replace(at, marker_.size(), "\xEF\xBF\xBD");
        return name;
    }

    std::string marker_;
    Json root_;
    std::vector<Json*> open_;  // the lists and objects being filled, innermost last
    Json* last_ = nullptr;
    std::string key_;
    std::string topKey_;       // the store's key whose value is being read
    std::size_t depth_ = 0;
    std::size_t skipped_ = 0;  // depth inside a value that is not kept
    bool skipNext_ = false;    // the next value belongs to a key seen before
    std::set<std::string> notUtf8_;
    std::set<std::string> duplicates_;
    std::string problem_;
};

}  // namespace

StoreText readStoreText(const std::string& text) {
    std::string marker;
    std::string marked;
    const std::string* input = &text;
    if (!isUtf8(text)) {
        if (auto free = freeMarker(text)) {
            marker = *free;
            marked = markBadBytes(text, marker);
            input = &marked;
        }
    }
    StoreBuilder builder(marker);
    const bool parsed = Json::sax_parse(*input, &builder);
    return builder.finish(parsed);
}

}  // namespace engine::prefread
