// Bitmaps and the shared image cache.
#include "engine/bitmap.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "engine/log.h"
#include "engine/runtime.h"
#include "file_bytes.h"
#include "font_cache.h"

namespace engine {
namespace detail {
// Converts any surface to the one pixel layout renderers expect; frees the input.
SDL_Surface* toRgba(SDL_Surface* surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_RGBA32) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    return converted;
}
}  // namespace detail

namespace {
// Null entries remember files that could not be read, so each is reported only once.
// One cache per thread, as the runtime it belongs to.
std::map<std::string, std::shared_ptr<Bitmap>>& imageCache() {
    thread_local std::map<std::string, std::shared_ptr<Bitmap>> cache;
    return cache;
}

void initImageLoader() {
    static std::once_flag done;
    std::call_once(done, [] { IMG_Init(IMG_INIT_PNG); });
}

// Shared by every bitmap of every thread, so that a version tells pixels apart even
// across bitmaps that come and go at the same address.
std::uint64_t nextVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Decoded from memory: the decoder reads the file in small pieces.
SDL_Surface* readPicture(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!detail::readFileBytes(path, bytes)) return nullptr;
    return detail::toRgba(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
}
}  // namespace

Bitmap::Bitmap(SDL_Surface* surface) { replace(surface); }

Bitmap::Bitmap(SDL_Surface* surface, std::string path) {
    replace(surface);
    if (surface) path_ = std::move(path);
}

Bitmap::~Bitmap() {
    if (surface_) SDL_FreeSurface(surface_);
}

void Bitmap::replace(SDL_Surface* surface) {
    if (surface_ && surface_ != surface) SDL_FreeSurface(surface_);
    surface_ = surface;
    path_.clear();  // new pixels are no longer the file's
    unreadable_ = false;
    width_ = surface ? surface->w : 0;
    height_ = surface ? surface->h : 0;
    version_ = nextVersion();
}

SDL_Surface* Bitmap::surface() const {
    if (surface_ || path_.empty() || unreadable_) return surface_;
    SDL_Surface* again = readPicture(path_);
    // Another picture under the same name would not fit the nodes laid out for this one.
    if (!again || again->w != width_ || again->h != height_) {
        log("engine", "cannot read image %s again: %s", path_.c_str(),
            again ? "it is no longer the same size" : IMG_GetError());
        SDL_FreeSurface(again);
        unreadable_ = true;
        return nullptr;
    }
    surface_ = again;
    return surface_;
}

void Bitmap::releasePixels() const {
    if (!surface_ || path_.empty()) return;
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
}

std::shared_ptr<Bitmap> loadImage(const std::string& file) {
    auto& cache = imageCache();
    if (auto found = cache.find(file); found != cache.end()) return found->second;
    initImageLoader();
    const std::string path = runtimeStarted() ? resourcePath(file) : file;
    SDL_Surface* surface = readPicture(path);
    if (!surface) {
        log("engine", "cannot load image %s: %s", path.c_str(), IMG_GetError());
        cache[file] = nullptr;
        return nullptr;
    }
    auto bitmap = std::make_shared<Bitmap>(surface, path);
    cache[file] = bitmap;
    return bitmap;
}

namespace detail {
// Called when the runtime stops: the next run may use another resource folder.
void clearImageCache() {
    imageCache().clear();
    clearFontCache();
}
}  // namespace detail

}  // namespace engine
