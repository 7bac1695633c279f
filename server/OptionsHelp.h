// The help text of a command line declared with CLI11, laid out for a terminal: the
// option and its value's name on the left; on the right what it does, then its range
// and default, wrapped to 80 columns.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace ranking {

class OptionsHelp : public CLI::Formatter {
public:
    static constexpr std::size_t kNameColumn = 28;
    static constexpr std::size_t kWidth = 80;

    OptionsHelp() { column_width(kNameColumn); }

    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
};

// What a validator of a range ("0 to 65535") describes itself as, so the help shows the
// range beside the option's default.
std::string rangeDescription(const std::string& range);

// `text` broken into lines of at most `width` bytes at blanks (a longer word stays whole).
std::string wrappedText(const std::string& text, std::size_t width);

}  // namespace ranking
