// Text labels: measured at once, rendered into a bitmap on the first draw after a change.
#include "engine/text_label.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/director.h"
#include "engine/draw_list.h"
#include "engine/layer.h"
#include "font_cache.h"

namespace engine {
namespace detail {
SDL_Surface* toRgba(SDL_Surface* surface);  // bitmap.cpp
}

namespace {
int pointSize(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

TTF_Font* fontFor(const std::string& file, float size, int outline) {
    return detail::cachedFont(file, pointSize(size), outline);
}

// The labels under `node` that a frame draws (hidden nodes hide their children), while
// `most` allows.
void renderPendingLabels(const Node& node, std::size_t most, std::size_t& rendered) {
    if (!node.visible() || rendered >= most) return;
    if (std::string_view(node.kind()) == "label") {
        const auto& label = static_cast<const TextLabel&>(node);
        if (label.pixelsPending()) {
            label.bitmap();
            ++rendered;
        }
    }
    for (const Node* child : node.sortedChildren()) renderPendingLabels(*child, most, rendered);
}

SDL_Color sdlColor(Color c) { return {c.r, c.g, c.b, 255}; }

int measuredWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    if (!text.empty()) detail::textSize(font, text, width, height);
    return width;
}

// The longest start of `text` that `font` draws at most `limit` wide, cut before a
// character's first byte (never inside a UTF-8 sequence).
std::string fittingStart(TTF_Font* font, const std::string& text, int limit) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) cuts.push_back(i);
    // Widths grow with the length: the longest fitting cut by halving.
    std::size_t low = 0, high = cuts.size();  // cuts[0 .. low) fit
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (measuredWidth(font, text.substr(0, cuts[middle])) <= limit)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? std::string() : text.substr(0, cuts[low - 1]);
}

// The outline is drawn first, in the outline colour, with the outlined font; the plain
// text goes on top of it.
SDL_Surface* renderText(const std::string& file, float size, const std::string& text, Color color,
                        Color outlineColor, int outline) {
    TTF_Font* plain = fontFor(file, size, 0);
    if (!plain) return nullptr;
    SDL_Surface* body = detail::toRgba(TTF_RenderUTF8_Blended(plain, text.c_str(), sdlColor(color)));
    if (!body || outline <= 0) return body;
    TTF_Font* outlined = fontFor(file, size, outline);
    SDL_Surface* rim =
        outlined ? detail::toRgba(TTF_RenderUTF8_Blended(outlined, text.c_str(), sdlColor(outlineColor))) : nullptr;
    if (!rim) return body;
    SDL_SetSurfaceBlendMode(body, SDL_BLENDMODE_BLEND);
    SDL_Rect place{outline, outline, body->w, body->h};
    SDL_BlitSurface(body, nullptr, rim, &place);
    SDL_FreeSurface(body);
    return rim;
}
}  // namespace

std::unique_ptr<TextLabel> TextLabel::make(const std::string& text, const std::string& fontFile, float size) {
    std::unique_ptr<TextLabel> label(new TextLabel);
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

void TextLabel::setMaxWidth(float width) {
    maxWidth_ = std::max(0.0f, width);
    measure();
}

void TextLabel::setColor(Color c) {
    if (c == color()) return;
    Node::setColor(c);
    dirty_ = true;
}

void TextLabel::measure() {
    dirty_ = true;
    notePictureChange();
    // The outlined font measures the text with its outline.
    TTF_Font* font = fontFor(fontFile_, fontSize_, outlineWidth_);
    if (!font) {
        setContentSize({0.0f, 0.0f});
        return;
    }
    shown_ = text_;
    int width = measuredWidth(font, shown_);
    const int limit = static_cast<int>(std::floor(maxWidth_));
    if (maxWidth_ > 0.0f && width > limit) {
        shown_ = fittingStart(font, text_, limit);
        width = measuredWidth(font, shown_);
    }
    int height = TTF_FontHeight(font);
    if (!shown_.empty()) detail::textSize(font, shown_, width, height);
    setContentSize({static_cast<float>(width), static_cast<float>(height)});
}

const Bitmap* TextLabel::bitmap() const {
    if (dirty_) {
        dirty_ = false;
        SDL_Surface* pixels =
            shown_.empty() ? nullptr : renderText(fontFile_, fontSize_, shown_, color(), outlineColor_, outlineWidth_);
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

std::size_t renderSomeLabels(const Director& director, std::size_t most) {
    const Scene* scene = director.showingOutgoing() ? director.outgoingScene() : director.runningScene();
    std::size_t rendered = 0;
    if (scene) renderPendingLabels(*scene, most, rendered);
    return rendered;
}

void warmFont(const std::string& fontFile) {
    // A middling size and the characters of numbers and capitals: the paths every
    // later label takes.
    detail::warmFont(fontFile, 24, "0123456789 ABC");
}

}  // namespace engine
