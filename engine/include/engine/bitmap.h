// Bitmap: pixels in memory, the heavy resource behind image nodes and labels.
// Image nodes share one Bitmap per file through the image cache; a label owns the
// Bitmap of its rendered text. A renderer turns a Bitmap into a texture of its own
// and uploads it again when `version()` changes. Versions are never reused, not even
// by another bitmap made later at the same address.
//
// A picture read from a file needs its pixels only until a renderer has made its
// texture: the renderer then lets them go (`releasePixels`), and `surface()` reads the
// file again when a texture has to be made anew (a renderer whose textures were lost,
// another renderer). A label's pixels stay: there is no file to read them from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Surface;

namespace engine {

class Bitmap {
public:
    // Takes ownership of an RGBA surface (null makes an empty bitmap).
    explicit Bitmap(SDL_Surface* surface);
    // The same, for pixels read from the image file at `path`, which can read them again.
    Bitmap(SDL_Surface* surface, std::string path);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // The pixels, read again from the file when they were let go; null for an empty
    // bitmap and for a file that can no longer be read as the same picture (one log line).
    SDL_Surface* surface() const;
    std::uint64_t version() const { return version_; }
    // Replaces the pixels (for a label whose text changed).
    void replace(SDL_Surface* surface);

    // Frees the pixels of a picture that can read them again from its file; nothing
    // for other bitmaps. The size and the version stay.
    void releasePixels() const;
    // Whether the pixels are in memory now.
    bool holdsPixels() const { return surface_ != nullptr; }

private:
    // The pixels are a copy of what the file holds, dropped and read again at will.
    mutable SDL_Surface* surface_ = nullptr;
    mutable bool unreadable_ = false;
    std::string path_;  // empty: the pixels exist only here
    int width_ = 0;
    int height_ = 0;
    std::uint64_t version_ = 0;
};

// Loads a file from the resource folder once and shares it; null when it cannot be
// read (one log line per file). The cache lives until the runtime stops.
std::shared_ptr<Bitmap> loadImage(const std::string& file);

}  // namespace engine
