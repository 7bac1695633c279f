#include "server/admin/Maintenance.h"

#include <fstream>
#include <iterator>

namespace ranking {

namespace {

// More than this of the file is never needed for one line of message.
constexpr std::size_t kMaxFileBytes = 4096;

// The file's text, or nothing when it does not exist (or cannot be read).
std::optional<std::string> readMaintenanceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The length of a UTF-8 character from its lead byte (1 for anything else).
std::size_t characterLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// After a cut, removes the last UTF-8 character if the cut split it, so the game never
// shows half a character.
void dropCutCharacter(std::string& line) {
    std::size_t start = line.size();
    while (start > 0 && line.size() - start < 3 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start == 0) return;
    --start;  // the lead byte (or a plain byte)
    if (line.size() - start < characterLength(static_cast<unsigned char>(line[start]))) line.resize(start);
}

}  // namespace

std::string oneLineMessage(const std::string& text) {
    std::string line;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        line.push_back(byte < 0x20 || byte == 0x7f ? ' ' : c);
    }
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = line.find_last_not_of(' ');
    line = line.substr(first, last - first + 1);
    if (line.size() > kMaxMaintenanceMessage) {
        line.resize(kMaxMaintenanceMessage);
        dropCutCharacter(line);
    }
    return line;
}

std::optional<std::string> currentMaintenanceMessage(const MaintenanceSettings& settings) {
    std::optional<std::string> fileText;
    if (!settings.file.empty()) fileText = readMaintenanceFile(settings.file);
    if (!settings.enabled && !fileText) return std::nullopt;
    if (fileText) {
        std::string fromFile = oneLineMessage(*fileText);
        if (!fromFile.empty()) return fromFile;
    }
    return oneLineMessage(settings.message);
}

}  // namespace ranking
