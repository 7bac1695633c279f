// ImageNode: draws one image file, tinted by its colour and faded by its opacity.
#pragma once

#include <memory>
#include <string>

#include "engine/bitmap.h"
#include "engine/node.h"

namespace engine {

class ImageNode : public Node {
public:
    // Content size = the image's pixel size, anchor in the middle. A missing file gives
    // an empty node of size zero and one log line.
    static std::unique_ptr<ImageNode> make(const std::string& file);

    const std::string& file() const { return file_; }
    const Bitmap* bitmap() const { return bitmap_.get(); }

    const char* kind() const override { return "image"; }
    void draw(DrawList& list, const Affine& world) const override;

private:
    std::string file_;
    std::shared_ptr<Bitmap> bitmap_;
};

}  // namespace engine
