// One writer per scene layer class: it recognises its layer and writes its fields.
#pragma once

#include "engine/node.h"
#include "headless/LayerFields.h"

namespace headless {

struct LayerDumper {
    const char* sceneName;  // "title", "game" or "ranking"
    bool (*matches)(const engine::Node& layer);
    void (*write)(const engine::Node& layer, LayerFields& fields);
};

// The writer for this layer, or null for a layer of no known class.
const LayerDumper* findLayerDumper(const engine::Node& layer);

// Defined next to each layer's field list (DumpTitle.cpp, DumpBoard.cpp, DumpRanking.cpp).
const LayerDumper& titleLayerDumper();
const LayerDumper& boardLayerDumper();
const LayerDumper& rankingLayerDumper();

}  // namespace headless
