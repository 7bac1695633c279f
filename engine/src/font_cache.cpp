// One open font per (file, size, outline), closed before the font renderer stops.
// Each thread keeps its own fonts (a font is used by one thread only); the font
// renderer itself is shared, so starting it, stopping it and opening or closing a font
// happen under one lock.
#include "font_cache.h"

#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "engine/runtime.h"
#include "file_bytes.h"

namespace engine::detail {

namespace {
std::mutex& rendererLock() {
    static std::mutex lock;
    return lock;
}

struct FontCloser {
    void operator()(TTF_Font* font) const {
        std::lock_guard<std::mutex> hold(rendererLock());
        TTF_CloseFont(font);
    }
};
using FontHandle = std::unique_ptr<TTF_Font, FontCloser>;

struct FontKey {
    std::string file;
    int points = 0;
    int outline = 0;
    // Spelled out: the browser build's C++ library has no <=> for std::string yet.
    bool operator<(const FontKey& other) const {
        return std::tie(file, points, outline) < std::tie(other.file, other.points, other.outline);
    }
};

class FontCache {
public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache() { clear(); }

    TTF_Font* font(const FontKey& key) {
        if (auto found = fonts_.find(key); found != fonts_.end()) return found->second.get();
        // An outlined font is only tried once the plain one opened: a missing file is
        // reported once, whatever outlines its labels ask for.
        if (key.outline > 0 && !font({key.file, key.points, 0})) return nullptr;
        if (!startRenderer()) return nullptr;
        // Null entries remember fonts that could not be opened, so each is reported only once.
        FontHandle& entry = fonts_[key];
        entry = open(key);
        return entry.get();
    }

    void warm(const std::string& file, int points, const std::string& sample) {
        if (!startRenderer()) return;
        FontHandle font = open({file, points, 0});
        if (!font) return;
        int width = 0, height = 0;
        TTF_SizeUTF8(font.get(), sample.c_str(), &width, &height);
        SDL_FreeSurface(TTF_RenderUTF8_Blended(font.get(), sample.c_str(), SDL_Color{255, 255, 255, 255}));
    }

    bool size(TTF_Font* font, const std::string& text, int& width, int& height) {
        auto& known = sizes_[font];
        if (auto found = known.find(text); found != known.end()) {
            width = found->second.first;
            height = found->second.second;
            return true;
        }
        if (TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) return false;
        // Bounded: a run that shows many different texts starts the memory afresh.
        if (known.size() >= kSizesPerFont) known.clear();
        known.emplace(text, std::make_pair(width, height));
        return true;
    }

    void clear() {
        sizes_.clear();
        fonts_.clear();  // every font goes before the renderer that made it, and before its file
        files_.clear();
        std::lock_guard<std::mutex> hold(rendererLock());
        if (startedRenderer_) TTF_Quit();
        startedRenderer_ = false;
    }

private:
    // Each cache holds one start of the renderer, which counts its starts and stops.
    bool startRenderer() {
        if (startedRenderer_) return true;
        std::lock_guard<std::mutex> hold(rendererLock());
        if (TTF_Init() != 0) {
            log("engine", "cannot start the font renderer: %s", TTF_GetError());
            return false;
        }
        startedRenderer_ = true;
        return true;
    }

    // Every size of a font reads from one copy of its file, kept while the fonts are
    // open: the font renderer reads glyphs in small pieces, and from memory each is a copy.
    FontHandle open(const FontKey& key) {
        const std::string path = runtimeStarted() ? resourcePath(key.file) : key.file;
        const std::vector<unsigned char>* bytes = fileBytes(path);
        std::unique_lock<std::mutex> hold(rendererLock());
        FontHandle font(
            bytes ? TTF_OpenFontRW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1, key.points)
                  : nullptr);
        hold.unlock();
        if (!font) {
            log("engine", "cannot open font %s: %s", path.c_str(), TTF_GetError());
            return font;
        }
        if (key.outline > 0) TTF_SetFontOutline(font.get(), key.outline);
        return font;
    }

    const std::vector<unsigned char>* fileBytes(const std::string& path) {
        if (auto found = files_.find(path); found != files_.end()) return &found->second;
        std::vector<unsigned char> bytes;
        if (!readFileBytes(path, bytes)) return nullptr;
        return &files_.emplace(path, std::move(bytes)).first->second;
    }

    static constexpr std::size_t kSizesPerFont = 4096;
    std::map<std::string, std::vector<unsigned char>> files_;  // declared first: outlives the fonts
    std::map<FontKey, FontHandle> fonts_;
    std::unordered_map<TTF_Font*, std::unordered_map<std::string, std::pair<int, int>>> sizes_;
    bool startedRenderer_ = false;
};

FontCache& fontCache() {
    thread_local FontCache cache;
    return cache;
}
}  // namespace

TTF_Font* cachedFont(const std::string& file, int points, int outline) {
    return fontCache().font({file, points, outline > 0 ? outline : 0});
}

void warmFont(const std::string& file, int points, const std::string& sample) {
    fontCache().warm(file, points, sample);
}

bool textSize(TTF_Font* font, const std::string& text, int& width, int& height) {
    return font && fontCache().size(font, text, width, height);
}

void clearFontCache() { fontCache().clear(); }

}  // namespace engine::detail
