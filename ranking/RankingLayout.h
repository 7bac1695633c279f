// Small builders shared by the ranking screen's units: every panel, strip, key and
// button face is the white square "SQ100.png" scaled and tinted, and every text uses
// the game's one font.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace rankview {

inline constexpr const char* kSquareImage = "SQ100.png";
inline constexpr const char* kFont = "fonts/arial.ttf";
inline constexpr engine::Point kOffScreen{-1000.0f, -1000.0f};

// The square at the given scale, tint and opacity.
std::unique_ptr<engine::ImageNode> makeSquare(engine::Point scale, engine::Color tint, std::uint8_t opacity = 255);
// A label in the game font.
std::unique_ptr<engine::TextLabel> makeText(const std::string& text, float size, engine::Color color);
// A white label in the game font added to `parent` at `at`, z-order `z`.
engine::TextLabel* addText(engine::Node& parent, const std::string& text, float size, engine::Point at, int z);
// The side of the square image, measured from an invisible copy parked off-screen.
float measureSquareSide(engine::Node& owner);

}  // namespace rankview
