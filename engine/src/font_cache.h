// The engine's open TrueType fonts: one font object per (file, point size, outline).
//
// A font's outline is fixed when it is opened and never changed afterwards: changing it
// throws away every glyph the font has rendered, so a label that measured with an
// outline and then drew its plain text would load all its glyphs again each time.
// Fonts stay open until the runtime stops; the font renderer is shut down after its
// last font is closed.
#pragma once

#include <string>

struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

namespace engine::detail {

// The font `file` (a resource name once the runtime runs, else a path) at `points`
// with an outline of `outline` pixels; null when it cannot be opened, which is
// reported once per font.
TTF_Font* cachedFont(const std::string& file, int points, int outline);

// The size `font` (one of cachedFont's) draws `text` at, as TTF_SizeUTF8 gives it:
// measured once per font and text and remembered while the font stays open, since a
// label is measured again with every change and the same few texts come back (block
// numbers, scores, "x2"). False when the font cannot measure it.
bool textSize(TTF_Font* font, const std::string& text, int& width, int& height);

// Starts the font renderer, reads `file` and measures and renders `sample` with it at
// `points`, then closes that font again (the file stays read). Its first use is slow:
// this pays for it ahead of the first label.
void warmFont(const std::string& file, int points, const std::string& sample);

// Closes every font, then the font renderer if the cache started it.
void clearFontCache();

}  // namespace engine::detail
