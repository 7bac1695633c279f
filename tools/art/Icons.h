// The game's pictures: every image file the game loads, drawn from shapes.
#pragma once

#include <string>
#include <vector>

#include "Raster.h"

namespace artgen {

struct IconRecipe {
    std::string fileName;
    int width;
    int height;
    AlphaImage (*draw)(int width, int height);
};

// Every picture of the game with its file name and pixel size.
const std::vector<IconRecipe>& AllIcons();

}  // namespace artgen
