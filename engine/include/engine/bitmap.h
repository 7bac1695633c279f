// Bitmap: pixels in memory, the heavy resource behind image nodes and labels.
// Image nodes share one Bitmap per file through the image cache; a label owns the
// Bitmap of its rendered text. A renderer turns a Bitmap into a texture of its own
// and uploads it again when `version()` changes.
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
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    SDL_Surface* surface() const { return surface_; }
    std::uint64_t version() const { return version_; }
    // Replaces the pixels (for a label whose text changed).
    void replace(SDL_Surface* surface);

private:
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t version_ = 0;
};

// Loads a file from the resource folder once and shares it; null when it cannot be
// read (one log line per file). The cache lives until the runtime stops.
std::shared_ptr<Bitmap> loadImage(const std::string& file);

}  // namespace engine
