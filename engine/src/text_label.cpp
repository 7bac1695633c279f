// Text labels: measured at once, rendered into a bitmap on the first draw after a change.
#include "engine/text_label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <utility>

#include "engine/draw_list.h"
#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {
namespace detail {
SDL_Surface* toRgba(SDL_Surface* surface);  // bitmap.cpp
}

namespace {
struct FontCloser {
    void operator()(TTF_Font* font) const {
        if (font) TTF_CloseFont(font);
    }
};
using FontKey = std::pair<std::string, int>;

// Null entries remember fonts that could not be opened, so each is reported only once.
std::map<FontKey, std::unique_ptr<TTF_Font, FontCloser>>& fontCache() {
    static std::map<FontKey, std::unique_ptr<TTF_Font, FontCloser>> cache;
    return cache;
}

int pointSize(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

TTF_Font* openFont(const std::string& file, float size) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        log("engine", "cannot start the font renderer: %s", TTF_GetError());
        return nullptr;
    }
    const FontKey key{file, pointSize(size)};
    auto& cache = fontCache();
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();
    const std::string path = runtimeStarted() ? resourcePath(file) : file;
    TTF_Font* font = TTF_OpenFont(path.c_str(), key.second);
    if (!font) log("engine", "cannot open font %s: %s", path.c_str(), TTF_GetError());
    cache[key].reset(font);
    return font;
}

SDL_Color sdlColor(Color c) { return {c.r, c.g, c.b, 255}; }

// The outline is drawn first, in the outline colour; the plain text goes on top of it.
SDL_Surface* renderText(TTF_Font* font, const std::string& text, Color color, Color outlineColor, int outline) {
    TTF_SetFontOutline(font, 0);
    SDL_Surface* body = detail::toRgba(TTF_RenderUTF8_Blended(font, text.c_str(), sdlColor(color)));
    if (!body || outline <= 0) return body;
    TTF_SetFontOutline(font, outline);
    SDL_Surface* rim = detail::toRgba(TTF_RenderUTF8_Blended(font, text.c_str(), sdlColor(outlineColor)));
    TTF_SetFontOutline(font, 0);
    if (!rim) return body;
    SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
    SDL_Rect place{outline, outline, body->w, body->h};
    SDL_BlitSurface(body, nullptr, rim, &place);
    SDL_FreeSurface(body);
    return rim;
}
}  // namespace

namespace detail {
void clearFontCache() { fontCache().clear(); }
}  // namespace detail

std::unique_ptr<TextLabel> TextLabel::make(const std::string& text, const std::string& fontFile, float size) {
    std::unique_ptr<TextLabel> label(new TextLabel());
    label->setAnchor({0.5f, 0.5f});
    label->text_ = text;
    label->fontFile_ = fontFile;
    label->fontSize_ = size;
    label->measure();
    return label;
}

void TextLabel::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    measure();
}

void TextLabel::setOutline(Color color, int width) {
    outlineColor_ = color;
    outlineWidth_ = std::max(0, width);
    measure();
}

void TextLabel::setColor(Color c) {
    if (c == color()) return;
    Node::setColor(c);
    dirty_ = true;
}

void TextLabel::measure() {
    dirty_ = true;
    TTF_Font* font = openFont(fontFile_, fontSize_);
    if (!font) {
        setContentSize({0.0f, 0.0f});
        return;
    }
    TTF_SetFontOutline(font, outlineWidth_);
    int width = 0;
    int height = TTF_FontHeight(font);
    if (!text_.empty()) TTF_SizeUTF8(font, text_.c_str(), &width, &height);
    TTF_SetFontOutline(font, 0);
    setContentSize({static_cast<float>(width), static_cast<float>(height)});
}

const Bitmap* TextLabel::bitmap() const {
    if (dirty_) {
        dirty_ = false;
        TTF_Font* font = text_.empty() ? nullptr : openFont(fontFile_, fontSize_);
        SDL_Surface* pixels = font ? renderText(font, text_, color(), outlineColor_, outlineWidth_) : nullptr;
        if (bitmap_) {
            bitmap_->replace(pixels);
        } else {
            bitmap_ = std::make_unique<Bitmap>(pixels);
        }
    }
    return bitmap_ && bitmap_->surface() ? bitmap_.get() : nullptr;
}

void TextLabel::draw(DrawList& list, const Affine& world) const {
    const Bitmap* pixels = bitmap();
    if (!pixels) return;
    // The colour is already in the pixels; the quad only carries the opacity.
    list.addRect(world, contentSize().width, contentSize().height, pixels, kWhite, opacity());
}

}  // namespace engine
