// Image nodes: one shared bitmap drawn over the node's content rectangle.
#include "engine/image_node.h"

#include "engine/draw_list.h"

namespace engine {

std::unique_ptr<ImageNode> ImageNode::make(const std::string& file) {
    std::unique_ptr<ImageNode> node(new ImageNode);
    node->setAnchor({0.5f, 0.5f});
    node->file_ = file;
    node->bitmap_ = loadImage(file);
    // A failed load still returns a node, with its file name kept and the content size left as it
    // was, so callers need no null check for that.
    if (node->bitmap_) {
        node->setContentSize({static_cast<float>(node->bitmap_->width()), static_cast<float>(node->bitmap_->height())});
    }
    return node;
}

void ImageNode::draw(DrawList& list, const Affine& world) const {
    // A null bitmap passed to addRect is how ColorLayer fills a plain rectangle, so this node must
    // stop here.
    if (!bitmap_) return;
    list.addRect(world, contentSize().width, contentSize().height, bitmap_.get(), color(), opacity());
}

}  // namespace engine
