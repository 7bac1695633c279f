// The shapes the server's options come in, declared on CLI11 the same way each time: a
// whole number within a range, a file or folder that must be named, a switch, and a value
// that may be given more than once. Each refusal reads as the rest of the command line
// does ("needs a number from 0 to 65535").
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace ranking {

bool isWholeNumberWithin(const std::string& text, int low, int high);

// A whole number within [low, high]; the refusal reads "needs WHAT from LOW to HIGH", and
// the help shows the range.
CLI::Validator wholeNumber(int low, int high, const std::string& what = "a number");

// A value `accepted` takes; anything else is refused with `refusal` ("needs ...").
CLI::Validator acceptedWhen(std::function<bool(const std::string&)> accepted, std::string refusal);

// --NAME N: a whole number within [low, high], its value's name `valueName`.
CLI::Option* addNumber(CLI::App& app, const std::string& name, int& field, const std::string& description,
                       const char* valueName, int low, int high, const std::string& what = "a number");

// --NAME FILE: a path that must not be empty (`what`: "a file", "a folder"); the help
// shows `defaultText` as its default.
CLI::Option* addPath(CLI::App& app, const std::string& name, std::string& field, const std::string& description,
                     const char* valueName, const std::string& what, const std::string& defaultText);

// --NAME: on when given; it takes no value ("--NAME takes no value").
CLI::Option* addSwitch(CLI::App& app, const std::string& name, bool& field, const std::string& description);

// --NAME VALUE, given once for each value, every one kept and checked by `check`.
CLI::Option* addRepeatable(CLI::App& app, const std::string& name, std::vector<std::string>& field,
                           const std::string& description, const char* valueName, CLI::Validator check);

}  // namespace ranking
