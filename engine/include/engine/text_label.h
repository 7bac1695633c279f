// TextLabel: one line of UTF-8 text in a TrueType font.
//
// The node's colour is the text colour. The content size is the measured text (with
// the outline, if any) and follows every change of text, size or outline. The pixels
// are rendered lazily, on the first draw after a change. A label given a widest width
// shows only the first characters of its text that fit in it, so text from outside
// (a server's reply) can never reach past the column it is written in.
#pragma once

#include <memory>
#include <string>

#include "engine/bitmap.h"
#include "engine/node.h"

namespace engine {

class TextLabel : public Node {
public:
    // A label with the font file from the resource folder at `size` points, anchored in
    // the middle. An unreadable font gives an empty label and one log line.
    static std::unique_ptr<TextLabel> make(const std::string& text, const std::string& fontFile, float size);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& fontFile() const { return fontFile_; }
    float fontSize() const { return fontSize_; }

    // An outline of `width` units in `color`; width 0 removes it.
    void setOutline(Color color, int width);

    // The widest the label may be, in its own units; 0 (the default) sets no limit.
    void setMaxWidth(float width);
    float maxWidth() const { return maxWidth_; }
    // What is drawn: the text, or its longest start (whole characters) that fits.
    const std::string& shownText() const { return shown_; }
    Color outlineColor() const { return outlineColor_; }
    int outlineWidth() const { return outlineWidth_; }

    void setColor(Color c) override;

    // The rendered text, made on demand (null for empty text).
    const Bitmap* bitmap() const;
    // True while the pixels wait to be rendered again (a change since the last draw).
    bool pixelsPending() const { return dirty_; }

    const char* kind() const override { return "label"; }
    void draw(DrawList& list, const Affine& world) const override;

private:
    void measure();

    std::string text_;
    std::string shown_;
    float maxWidth_ = 0.0f;
    std::string fontFile_;
    float fontSize_ = 0.0f;
    Color outlineColor_ = kBlack;
    int outlineWidth_ = 0;
    mutable std::unique_ptr<Bitmap> bitmap_;
    mutable bool dirty_ = true;
};

class Director;

// Renders the pixels of at most `most` labels that the director's next frame draws and
// that changed since they were last rendered; returns how many it
// rendered (0 once none is left). Rendering a text is the slow part of a new scene's
// first frame: a host that must keep each of its tasks short (a page) renders a few
// per task this way before it builds that frame.
std::size_t renderSomeLabels(const Director& director, std::size_t most);

// Gets the font file `fontFile` (from the resource folder) ready ahead of its first
// label: starts the font renderer, reads the file and measures and renders a few
// glyphs with it once. The first label of a font pays for all of that otherwise, in the
// middle of building a scene; a host that keeps its tasks short (a page) pays for it in
// a task of its own. An unreadable font is reported here, and again by its first label.
void warmFont(const std::string& fontFile);

}  // namespace engine
