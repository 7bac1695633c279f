// Cuts a part out of a picture of the game and scales it: the web page's icons and the
// pictures of its "How to play" panel are made this way from the headless game's shots.
//
//   webart IN.png OUT.png X Y SIDE_W SIDE_H OUT_W OUT_H
//
// X, Y, SIDE_W and SIDE_H are the part in pixels of IN (origin top-left); the part is
// scaled smoothly to OUT_W × OUT_H and written as an opaque RGB PNG.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

bool parseSize(const char* text, int& value) {
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 16384) return false;
    value = static_cast<int>(parsed);
    return true;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "webart: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int numbers[6] = {};
    bool parsed = argc == 9;
    for (int i = 0; parsed && i < 6; ++i) parsed = parseSize(argv[3 + i], numbers[i]);
    if (!parsed) {
        std::fprintf(stderr, "usage: webart IN.png OUT.png X Y SIDE_W SIDE_H OUT_W OUT_H\n");
        return 2;
    }
    const SDL_Rect part{numbers[0], numbers[1], numbers[2], numbers[3]};
    const int outWidth = numbers[4];
    const int outHeight = numbers[5];

    Surface loaded(IMG_Load(argv[1]));
    if (!loaded) return fail(std::string("cannot read ") + argv[1] + ": " + IMG_GetError());
    if (part.w < 1 || part.h < 1 || outWidth < 1 || outHeight < 1 || part.x + part.w > loaded->w ||
        part.y + part.h > loaded->h)
        return fail("the part does not lie inside the picture");
    // Smooth scaling wants one 32-bit format on both sides.
    Surface source(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB888, 0));
    Surface cut(SDL_CreateRGBSurfaceWithFormat(0, part.w, part.h, 32, SDL_PIXELFORMAT_RGB888));
    Surface scaled(SDL_CreateRGBSurfaceWithFormat(0, outWidth, outHeight, 32, SDL_PIXELFORMAT_RGB888));
    if (!source || !cut || !scaled) return fail(std::string("out of memory: ") + SDL_GetError());
    SDL_Rect whole{0, 0, part.w, part.h};
    if (SDL_BlitSurface(source.get(), &part, cut.get(), &whole) != 0 ||
        SDL_SoftStretchLinear(cut.get(), nullptr, scaled.get(), nullptr) != 0)
        return fail(std::string("cannot scale: ") + SDL_GetError());
    Surface rgb(SDL_ConvertSurfaceFormat(scaled.get(), SDL_PIXELFORMAT_RGB24, 0));
    if (!rgb || IMG_SavePNG(rgb.get(), argv[2]) != 0)
        return fail(std::string("cannot write ") + argv[2] + ": " + IMG_GetError());
    IMG_Quit();
    SDL_Quit();
    return 0;
}
