/*
 * Packs player actions two to a byte and unpacks them again. codeOf and actionOf are inverse
 * mappings between an action and its half-byte code, so a new kind of action needs a branch in
 * both. ActionLog collects the codes as a game goes on and bytes() puts the format byte in front.
 * decodeActions reads such bytes back and gives either the whole list or a refusal, never part of
 * a list.
 */
#include "proof/ActionLog.h"

namespace proof {
namespace {
// Half-byte codes: 1..3 lift a lane, 4..6 place on a lane, then drop, undo, speed.
constexpr std::uint8_t kPadding = 0;
constexpr std::uint8_t kFirstLift = 1;
constexpr std::uint8_t kFirstPlace = 4;
constexpr std::uint8_t kDrop = 7;
constexpr std::uint8_t kUndo = 8;
constexpr std::uint8_t kSpeed = 9;
constexpr int kLanes = 3;

// The lane must be 1..3: place on lane 2 gives 4 + 2 - 1 = 5, while lift with lane 4 would give 4,
// the code of place on lane 1.
std::uint8_t codeOf(const PlayerAction& action) {
    switch (action.kind) {
        case ActionKind::Lift: return static_cast<std::uint8_t>(kFirstLift + action.lane - 1);
        case ActionKind::Place: return static_cast<std::uint8_t>(kFirstPlace + action.lane - 1);
        case ActionKind::Drop: return kDrop;
        case ActionKind::Undo: return kUndo;
        case ActionKind::Speed: return kSpeed;
    }
    return kPadding;
}

std::optional<PlayerAction> actionOf(std::uint8_t code) {
    if (code >= kFirstLift && code < kFirstLift + kLanes) return liftAction(code - kFirstLift + 1);
    if (code >= kFirstPlace && code < kFirstPlace + kLanes) return placeAction(code - kFirstPlace + 1);
    if (code == kDrop) return dropAction();
    if (code == kUndo) return undoAction();
    if (code == kSpeed) return speedAction();
    return std::nullopt;
}
}  // namespace

std::string describe(const PlayerAction& action) {
    switch (action.kind) {
        case ActionKind::Lift: return "lift " + std::to_string(action.lane);
        case ActionKind::Place: return "place " + std::to_string(action.lane);
        case ActionKind::Drop: return "drop";
        case ActionKind::Undo: return "undo";
        case ActionKind::Speed: return "speed";
    }
    return "?";
}

void ActionLog::append(const PlayerAction& action) {
    const std::uint8_t code = codeOf(action);
    if (count_ % 2 == 0) {
        codes_.push_back(static_cast<std::uint8_t>(code << 4));
    } else {
        // The low half is still zero from the push above, so OR fills it and leaves the high half
        // alone: lift 2 then drop makes 0x20, then 0x27.
        codes_.back() = static_cast<std::uint8_t>(codes_.back() | code);
    }
    ++count_;
}

// i must be below size(). Action 3, for example, is the low half of codes_[1].
PlayerAction ActionLog::at(std::size_t i) const {
    const std::uint8_t byte = codes_[i / 2];
    const std::uint8_t code = i % 2 == 0 ? byte >> 4 : byte & 15;
    return actionOf(code).value_or(PlayerAction{});
}

void ActionLog::clear() {
    codes_.clear();
    // Reset together with codes_: append picks its half by the parity of count_, and an odd count
    // over an empty vector would make it call back() on nothing.
    count_ = 0;
}

std::string ActionLog::bytes() const {
    std::string out;
    out.reserve(1 + codes_.size());
    out.push_back(static_cast<char>(kActionLogFormat));
    out.append(codes_.begin(), codes_.end());
    return out;
}

DecodedActions decodeActions(std::string_view bytes) {
    DecodedActions decoded;
    if (bytes.empty()) {
        decoded.refusal = "empty action log";
        return decoded;
    }
    if (static_cast<std::uint8_t>(bytes[0]) != kActionLogFormat) {
        decoded.refusal = "action log of another format (" + std::to_string(static_cast<std::uint8_t>(bytes[0])) + ")";
        return decoded;
    }
    decoded.actions.reserve((bytes.size() - 1) * 2);
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        const std::uint8_t halves[2] = {static_cast<std::uint8_t>(byte >> 4), static_cast<std::uint8_t>(byte & 15)};
        for (int h = 0; h < 2; ++h) {
            // Padding only as the very last half byte.
            if (halves[h] == kPadding && h == 1 && i + 1 == bytes.size()) break;
            // A zero in any other place has no action either, so it is refused just like the codes
            // 10..15.
            std::optional<PlayerAction> action = actionOf(halves[h]);
            if (!action) {
                // Counted from 1, and taken before the list is cleared.
                const std::size_t at = decoded.actions.size() + 1;
                decoded.actions.clear();
                decoded.refusal = "unknown action code " + std::to_string(halves[h]) + " at action " + std::to_string(at);
                return decoded;
            }
            decoded.actions.push_back(*action);
        }
    }
    return decoded;
}

}  // namespace proof
