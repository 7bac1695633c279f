// The title layer's fields, by their names in FirstScene.
#include "headless/LayerDumpers.h"
#include "title/FirstScene.h"

namespace headless {

namespace {

// The dynamic_cast also accepts a class derived from FirstScene.
bool isTitle(const engine::Node& layer) { return dynamic_cast<const FirstScene*>(&layer) != nullptr; }

// The static_cast below is unchecked, so call this only for a node that isTitle has accepted.
void writeTitle(const engine::Node& node, LayerFields& f) {
    const auto& t = static_cast<const FirstScene&>(node);
    f.point("touchBeganPos", t.touchBeganPos);
    f.point("touchMovedPos", t.touchMovedPos);
    f.point("touchEndedPos", t.touchEndedPos);
    f.number("activeTouchId", t.activeTouchId);
    f.number("stageCount", t.stageCount);
    // Entry 0 is not read and comes out as null: with stageCount 2 the array is [null, a, b].
    f.flags("stagePressed", t.stagePressed, 1, t.stageCount);
    // This adds nothing to the layer's own JSON; it tags each non-null button as "stageButton[i]"
    // for the node tree to show.
    f.nodes("stageButton", t.stageButton, 1, t.stageCount);
    f.flag("soundPressed", t.soundPressed);
    f.flag("bgmPressed1", t.bgmPressed1);
    f.flag("bgmPressed2", t.bgmPressed2);
    f.node("soundButton", t.soundButton);
    f.node("soundOnIcon", t.soundOnIcon);
    f.node("soundOffMark", t.soundOffMark);
    f.node("bgmButton1", t.bgmButton1);
    f.node("bgmButton2", t.bgmButton2);
    f.node("bgmOffMark1", t.bgmOffMark1);
    f.node("bgmOffMark2", t.bgmOffMark2);
    f.node("titleLabel", t.titleLabel);
    f.node("bestScoreLabel", t.bestScoreLabel);
}

}  // namespace

const LayerDumper& titleLayerDumper() {
    // Built on the first call and kept until the program ends, so a pointer to it stays valid.
    static const LayerDumper dumper{"title", isTitle, writeTitle};
    return dumper;
}

}  // namespace headless
