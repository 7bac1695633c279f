// Small builders shared by the board's units: every tile, button and panel is one
// image node added to a parent with a scale, a tint, an opacity and a z-order.
#pragma once

#include <string>

#include "engine/engine.h"

namespace board {

inline constexpr const char* kSquareImage = "SQ100.png";
inline constexpr const char* kFont = "fonts/arial.ttf";

struct ImageLook {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    std::uint8_t opacity = 255;
    engine::Color color = engine::kWhite;
};

// Adds an image node at `pos` with the given look and z-order; returns it.
inline engine::ImageNode* addImage(engine::Node& parent, const std::string& file, engine::Point pos,
                                   const ImageLook& look, int z) {
    auto node = engine::ImageNode::make(file);
    node->setScale(look.scaleX, look.scaleY);
    node->setOpacity(look.opacity);
    node->setColor(look.color);
    node->setPosition(pos);
    return parent.add(std::move(node), z);
}

// Adds a text label at `pos` in the game's font; returns it.
inline engine::TextLabel* addLabel(engine::Node& parent, const std::string& text, float size,
                                   engine::Color color, engine::Point pos, int z) {
    auto label = engine::TextLabel::make(text, kFont, size);
    label->setColor(color);
    label->setPosition(pos);
    return parent.add(std::move(label), z);
}

// The drawn (scaled) height and width of a node.
inline float drawnHeight(const engine::Node& node) { return node.contentSize().height * node.scaleY(); }
inline float drawnWidth(const engine::Node& node) { return node.contentSize().width * node.scaleX(); }

}  // namespace board
