/*
 * Builds CLI11 options whose checks run on the typed text. A check answers with an empty string to
 * accept and with the refusal's text otherwise, as CLI11 expects of a validator. The range a
 * number check describes itself with is what the help later shows beside the default.
 */
#include "server/OptionShapes.h"

#include <charconv>

#include "server/OptionsHelp.h"

namespace ranking {

bool isWholeNumberWithin(const std::string& text, int low, int high) {
    int value = 0;
    // Parsing must use up the whole text: "12x" stops early and is refused, as are an empty text,
    // a leading blank or "+", and a number too large for an int.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

CLI::Validator wholeNumber(int low, int high, const std::string& what) {
    std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, what, range](std::string& text) {
            return isWholeNumberWithin(text, low, high) ? std::string() : "needs " + what + " from " + range;
        },
        rangeDescription(range));
}

// The description is left empty, so CLI11 adds nothing to the value's name in the help.
CLI::Validator acceptedWhen(std::function<bool(const std::string&)> accepted, std::string refusal) {
    return CLI::Validator(
        [accepted = std::move(accepted), refusal = std::move(refusal)](std::string& text) {
            return accepted(text) ? std::string() : refusal;
        },
        "");
}

CLI::Option* addNumber(CLI::App& app, const std::string& name, int& field, const std::string& description,
                       const char* valueName, int low, int high, const std::string& what) {
    return app.add_option(name, field, description)->type_name(valueName)->check(wholeNumber(low, high, what));
}

CLI::Option* addPath(CLI::App& app, const std::string& name, std::string& field, const std::string& description,
                     const char* valueName, const std::string& what, const std::string& defaultText) {
    return app.add_option(name, field, description)
        ->type_name(valueName)
        ->check(acceptedWhen([](const std::string& text) { return !text.empty(); }, "needs " + what))
        ->default_str(defaultText);
}

CLI::Option* addSwitch(CLI::App& app, const std::string& name, bool& field, const std::string& description) {
    // Without disable_flag_override(), CLI11 would accept a value on the switch, as in
    // "--name=false".
    return app.add_flag(name, field, description)->disable_flag_override();
}

CLI::Option* addRepeatable(CLI::App& app, const std::string& name, std::vector<std::string>& field,
                           const std::string& description, const char* valueName, CLI::Validator check) {
    // A vector option would by itself also take the words that follow its first value;
    // allow_extra_args(false) limits each use to one, and TakeAll gathers the uses.
    return app.add_option(name, field, description)
        ->type_name(valueName)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(std::move(check))
        ->default_str("none");
}

}  // namespace ranking
