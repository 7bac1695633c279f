/*
 * Makes the ranking screen's squares and labels: the make functions return nodes the caller still
 * owns, while the other two hand theirs to a parent node.
 */
#include "ranking/RankingLayout.h"

namespace rankview {

std::unique_ptr<engine::ImageNode> makeSquare(engine::Point scale, engine::Color tint, std::uint8_t opacity) {
    auto square = engine::ImageNode::make(kSquareImage);
    square->setScale(scale.x, scale.y);
    square->setColor(tint);
    square->setOpacity(opacity);
    return square;
}

std::unique_ptr<engine::TextLabel> makeText(const std::string& text, float size, engine::Color color) {
    auto label = engine::TextLabel::make(text, kFont, size);
    label->setColor(color);
    return label;
}

engine::TextLabel* addText(engine::Node& parent, const std::string& text, float size, engine::Point at, int z) {
    auto label = makeText(text, size, engine::kWhite);
    label->setPosition(at);
    // The move empties `label`, so colour and position are set before it; the returned pointer
    // does not own the label.
    return parent.add(std::move(label), z);
}

float measureSquareSide(engine::Node& owner) {
    auto probe = engine::ImageNode::make(kSquareImage);
    // Opacity 0 hides the probe without changing its scale, so the measured width is unscaled.
    probe->setOpacity(0);
    probe->setPosition(kOffScreen);
    return owner.add(std::move(probe))->contentSize().width;
}

}  // namespace rankview
