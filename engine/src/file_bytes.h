// A file's whole content, read in one go. The image and font decoders read their files
// in many small pieces; from memory each piece is a copy, where from a file each is a
// call into the file system (in a browser, a call out of the game's code every time).
#pragma once

#include <string>
#include <vector>

namespace engine::detail {

// The bytes of the file at `path`; false when it cannot be read, with SDL's error
// text (SDL_GetError, which IMG_GetError and TTF_GetError also read) saying why.
bool readFileBytes(const std::string& path, std::vector<unsigned char>& bytes);

}  // namespace engine::detail
