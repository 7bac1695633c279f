/*
 * Sizes the buffer from the opened file, then fills it with one SDL read.
 */
#include "file_bytes.h"

#include <SDL.h>

namespace engine::detail {

bool readFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return false;
    const Sint64 size = SDL_RWsize(file);
    bool read = size >= 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        // An empty file succeeds without a read, since reading zero bytes could not return 1.
        read = bytes.empty() || SDL_RWread(file, bytes.data(), bytes.size(), 1) == 1;
        if (!read) SDL_SetError("could not read all of %s", path.c_str());
    }
    SDL_RWclose(file);
    return read;
}

}  // namespace engine::detail
