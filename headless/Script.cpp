/*
 * Reads script text line by line into a list of commands, stopping at the first bad line. A text
 * line is recognised on the raw line and taken whole; other lines lose their comment, are split
 * into words and go to parseLine, which picks the command by its first word. LineReader carries
 * the line number and the error slot through the argument checks, so each failure reports where it
 * happened. Nothing is run here.
 */
#include "headless/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace headless {

namespace {

// Coordinates beyond this are certainly a typing error.
constexpr float kMaxCoordinate = 1.0e6f;

std::string stripComment(const std::string& line) {
    std::size_t hash = line.find('#');
    return hash == std::string::npos ? line : line.substr(0, hash);
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// The text after the first word, without surrounding blanks (a file name may hold spaces).
std::string restAfterFirstWord(const std::string& text) {
    // For "dump a b.json " the word ends at 4, the rest runs from 5 to 12, and the result is "a
    // b.json". Counting \r as a blank keeps a CRLF line ending out of file names.
    std::size_t start = text.find_first_not_of(" \t\r\v\f");
    std::size_t afterWord = text.find_first_of(" \t\r\v\f", start);
    if (afterWord == std::string::npos) return {};
    std::size_t restStart = text.find_first_not_of(" \t\r\v\f", afterWord);
    if (restStart == std::string::npos) return {};
    std::size_t restEnd = text.find_last_not_of(" \t\r\v\f");
    return text.substr(restStart, restEnd - restStart + 1);
}

bool readNumber(const std::string& word, float& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // The end pointer must reach the last character, which refuses "12px"; isfinite refuses the
    // "inf" and "nan" that strtod accepts.
    if (errno != 0 || end != word.c_str() + word.size() || !std::isfinite(value)) return false;
    out = static_cast<float>(value);
    // A value such as 1e39 is finite as a double but too large for a float, so the narrowed value
    // is tested again.
    return std::isfinite(out);
}

bool readTouchId(const std::string& word, int& out) {
    // Nine digits make at most 999999999, which fits an int, so atoi below cannot overflow. Signs
    // are refused by the digit test.
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    out = std::atoi(word.c_str());
    return out <= kMaxTouchId;
}

// Holds references to the words and the error, so it must not outlive the parseLine call that
// makes it.
class LineReader {
public:
    LineReader(int line, const std::vector<std::string>& words, ScriptError& err)
        : line_(line), words_(words), err_(err) {}

    // Returns false so that a caller can report and leave in one return statement.
    bool fail(const std::string& message) {
        err_.line = line_;
        err_.message = message;
        return false;
    }

    bool expectArgs(std::size_t count, const char* usage) {
        // words_[0] is the command name and is not counted; the list must not be empty, or the
        // subtraction would wrap round.
        if (words_.size() - 1 == count) return true;
        return fail(std::string("expected '") + usage + "'");
    }

    // The index is not checked here, so expectArgs has to succeed first. Exactly plus or minus
    // kMaxCoordinate is still accepted.
    bool coordinate(std::size_t index, float& out) {
        if (!readNumber(words_[index], out)) return fail("'" + words_[index] + "' is not a number");
        if (std::fabs(out) > kMaxCoordinate) return fail("coordinate " + words_[index] + " is out of range");
        return true;
    }

private:
    int line_;
    const std::vector<std::string>& words_;
    ScriptError& err_;
};

bool parseTouch(CommandKind kind, const char* usage, const std::vector<std::string>& words, LineReader& reader,
                ScriptCommand& cmd) {
    cmd.kind = kind;
    // This check guards the indexing of words 1 to 3 below.
    if (!reader.expectArgs(3, usage)) return false;
    if (!readTouchId(words[1], cmd.touchId))
        return reader.fail("touch id '" + words[1] + "' is not a whole number from 0 to " +
                           std::to_string(kMaxTouchId));
    return reader.coordinate(2, cmd.x) && reader.coordinate(3, cmd.y);
}

// The text must hold at least one word, since words[0] is read unchecked; parseScript skips blank
// lines before calling.
bool parseLine(const std::string& text, int line, ScriptCommand& cmd, ScriptError& err) {
    std::vector<std::string> words = splitWords(text);
    LineReader reader(line, words, err);
    const std::string& name = words[0];
    cmd.line = line;
    if (name == "down") return parseTouch(CommandKind::Down, "down ID X Y", words, reader, cmd);
    if (name == "move") return parseTouch(CommandKind::Move, "move ID X Y", words, reader, cmd);
    if (name == "up") return parseTouch(CommandKind::Up, "up ID X Y", words, reader, cmd);
    if (name == "cancel") return parseTouch(CommandKind::Cancel, "cancel ID X Y", words, reader, cmd);
    if (name == "tap") {
        cmd.kind = CommandKind::Tap;
        // The && order matters: the words are indexed only once their count is known to be right.
        return reader.expectArgs(2, "tap X Y") && reader.coordinate(1, cmd.x) && reader.coordinate(2, cmd.y);
    }
    if (name == "key") {
        cmd.kind = CommandKind::Key;
        if (!reader.expectArgs(1, "key NAME")) return false;
        std::optional<engine::KeyCode> key = engine::keyNamed(words[1]);
        if (!key || *key == engine::KeyCode::Other)
            return reader.fail("unknown key '" + words[1] + "' (back, return, backspace, space, 0-9, a-z)");
        cmd.key = *key;
        return true;
    }
    if (name == "wait") {
        cmd.kind = CommandKind::Wait;
        if (!reader.expectArgs(1, "wait SECONDS")) return false;
        if (!readNumber(words[1], cmd.seconds)) return reader.fail("'" + words[1] + "' is not a number of seconds");
        if (cmd.seconds < 0.0f || cmd.seconds > kMaxWaitSeconds)
            return reader.fail("wait must be from 0 to " + std::to_string(static_cast<int>(kMaxWaitSeconds)) +
                               " seconds");
        return true;
    }
    if (name == "settle") {
        cmd.kind = CommandKind::Settle;
        return reader.expectArgs(0, "settle");
    }
    if (name == "dump" || name == "shot") {
        cmd.kind = name == "dump" ? CommandKind::Dump : CommandKind::Shot;
        // Taken from the text and not from the words, so spaces inside the name survive. The
        // comment is already cut off, so the name cannot hold '#'.
        cmd.file = restAfterFirstWord(text);
        if (cmd.file.empty()) return reader.fail("expected '" + name + " FILE'");
        return true;
    }
    return reader.fail("unknown command '" + name + "'");
}

// "text STRING" takes the rest of the raw line as the text, so it may hold '#' (a key
// of the game's keyboard): no comment on such a line.
bool isTextLine(const std::string& raw) {
    std::vector<std::string> words = splitWords(raw);
    return !words.empty() && words[0] == "text";
}

bool parseTextLine(const std::string& raw, int line, ScriptCommand& cmd, ScriptError& err) {
    cmd.kind = CommandKind::Text;
    cmd.line = line;
    cmd.text = restAfterFirstWord(raw);
    if (!cmd.text.empty()) return true;
    err = {line, "expected 'text STRING'"};
    return false;
}

}  // namespace

// On failure, out keeps the commands read before the bad line, so callers must go by the return
// value. On success err is left untouched.
bool parseScript(const std::string& text, std::vector<ScriptCommand>& out, ScriptError& err) {
    out.clear();
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Counted before anything is skipped, so reported numbers match the script even after
        // blank and comment lines.
        ++line;
        if (raw.find('\0') != std::string::npos) {
            err = {line, "the line holds a NUL byte"};
            return false;
        }
        ScriptCommand cmd;
        // Must be decided before stripComment runs, or "text a#b" would lose "#b".
        if (isTextLine(raw)) {
            if (!parseTextLine(raw, line, cmd, err)) return false;
        } else {
            std::string content = stripComment(raw);
            if (splitWords(content).empty()) continue;
            if (!parseLine(content, line, cmd, err)) return false;
        }
        out.push_back(std::move(cmd));
    }
    return true;
}

}  // namespace headless
