// Draws every picture of the game into the folder given on the command line.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include "art/Icons.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: artgen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool allWritten = true;
    for (const artgen::IconRecipe& icon : artgen::AllIcons()) {
        const artgen::AlphaImage image = icon.draw(icon.width, icon.height);
        allWritten = artgen::SavePng(image, folder + "/" + icon.fileName) && allWritten;
    }
    IMG_Quit();
    SDL_Quit();
    return allWritten ? 0 : 1;
}
