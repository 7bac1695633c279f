// The maintenance switch: while it is on, the name check and the score upload answer
// "SeverChecking", a newline and the operator's message, which the game shows in a
// message box. It is on when the server was started with it, or while the operator's
// maintenance file exists; a non-empty file supplies the message itself, so the text
// can change without a restart.
#pragma once

#include <optional>
#include <string>

namespace ranking {

struct MaintenanceSettings {
    bool enabled = false;   // switched on at start-up
    std::string file;       // checked at every request when not empty
    std::string message = "The ranking is under maintenance. Please try again later.";
};

// The game keeps only the text after the last newline and reads at most 255 bytes of
// a line, so a message is one line of at most this many bytes.
inline constexpr std::size_t kMaxMaintenanceMessage = 255;

// The message to show when maintenance is on, nothing otherwise.
std::optional<std::string> currentMaintenanceMessage(const MaintenanceSettings& settings);

// The message made fit to show: line breaks and other control bytes become blanks,
// outer blanks go, and it is cut to kMaxMaintenanceMessage bytes.
std::string oneLineMessage(const std::string& text);

}  // namespace ranking
