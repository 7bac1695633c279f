/*
 * Fills in the two columns CLI11 asks its formatter for. The value's name and its range arrive
 * joined in one type name, so they are cut apart here: the name goes left, the range goes into the
 * notes on the right.
 */
#include "server/OptionsHelp.h"

#include <sstream>

namespace ranking {

namespace {

// CLI11 writes a value's name and its validators' descriptions as "N:range 0 to 65535"
// (the range validators describe themselves so, see rangeDescription()).
constexpr const char* kRangeMark = ":range ";

std::string valueName(const CLI::Option* option) {
    std::string full = option->get_type_name();
    // Without a range, find() gives npos and the whole type name is kept.
    return full.substr(0, full.find(kRangeMark));
}

std::string ranges(const CLI::Option* option) {
    std::string full = option->get_type_name();
    auto mark = full.find(kRangeMark);
    if (mark == std::string::npos) return "";
    // In "N:range 0 to 65535" the mark starts at 1 and is 7 long, so the range is read from
    // position 8.
    return full.substr(mark + std::string(kRangeMark).size());
}

}  // namespace

std::string rangeDescription(const std::string& range) { return "range " + range; }

std::string wrappedText(const std::string& text, std::size_t width) {
    std::istringstream words(text);
    std::string word, out, line;
    while (words >> word) {
        // The 1 is the blank before the word. An empty line takes a word of whatever length, so no
        // empty line is put out before a long one.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

std::string OptionsHelp::make_option_opts(const CLI::Option* option) const {
    // A switch has type size 0: it shows no value name here, and neither range nor default below.
    if (option->get_type_size() == 0) return "";
    return " " + valueName(option);
}

std::string OptionsHelp::make_option_desc(const CLI::Option* option) const {
    std::string text = option->get_description();
    if (option->get_type_size() != 0) {
        std::string range = ranges(option);
        std::string fallback = option->get_default_str();
        std::string notes;
        if (!range.empty()) notes += range;
        if (!fallback.empty()) notes += (notes.empty() ? "" : "; ") + std::string("default ") + fallback;
        if (!notes.empty()) text += " (" + notes + ")";
    }
    return wrappedText(text, kWidth - kNameColumn);
}

}  // namespace ranking
