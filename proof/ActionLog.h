// The action log of one game: every player action the board accepted, in order. Our
// deal depends only on the game's seed and on these actions (the particles draw their
// own random numbers, and the board takes no input while a turn plays out), so the log
// and the seed replay the whole game.
//
// Bytes: the format byte kActionLogFormat, then one action per half byte, the high half
// first; a 0 half byte pads the last byte of an odd count and may stand nowhere else.
// The format byte changes with every change of the rules that could change a replay, so
// a log from another build's rules is refused rather than misread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proof {

inline constexpr std::uint8_t kActionLogFormat = 1;

// What the player did. Lanes are 1..3.
enum class ActionKind : std::uint8_t { Lift, Place, Drop, Undo, Speed };

struct PlayerAction {
    ActionKind kind = ActionKind::Drop;
    int lane = 0;  // Lift and Place only, else 0
    bool operator==(const PlayerAction&) const = default;
};

inline PlayerAction liftAction(int lane) { return {ActionKind::Lift, lane}; }
inline PlayerAction placeAction(int lane) { return {ActionKind::Place, lane}; }
inline PlayerAction dropAction() { return {ActionKind::Drop, 0}; }
inline PlayerAction undoAction() { return {ActionKind::Undo, 0}; }
inline PlayerAction speedAction() { return {ActionKind::Speed, 0}; }

// A short name for logs and test names: "lift 2", "drop".
std::string describe(const PlayerAction& action);

// The log a game writes as it goes.
class ActionLog {
public:
    void append(const PlayerAction& action);
    void clear();
    std::size_t size() const { return count_; }
    // Action i (0 for the first) of the size() recorded.
    PlayerAction at(std::size_t i) const;
    // The log's bytes as the proof carries them.
    std::string bytes() const;

private:
    std::vector<std::uint8_t> codes_;
    std::size_t count_ = 0;
};

// Why a log cannot be read, or its actions.
struct DecodedActions {
    std::vector<PlayerAction> actions;
    std::string refusal;  // empty when the log is good
};
DecodedActions decodeActions(std::string_view bytes);

}  // namespace proof
