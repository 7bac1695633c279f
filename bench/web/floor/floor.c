/* The floor for the page's idle figures: the least an SDL page built with the same
 * emscripten and the same SDL can cost. It opens a window on the canvas, draws one
 * picture and then does nothing at all. */
#include <SDL.h>
#include <emscripten/emscripten.h>

int main(void) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 390, 844, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
    if (!renderer) return 1;
    SDL_SetRenderDrawColor(renderer, 216, 216, 216, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    EM_ASM({ window.floorDrawn = true; });
    /* Keeps the runtime (and with it SDL's event handlers) alive after main returns. */
    emscripten_exit_with_live_runtime();
    return 0;
}
