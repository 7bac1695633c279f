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

// Closes every font, then the font renderer if the cache started it.
void clearFontCache();

}  // namespace engine::detail
