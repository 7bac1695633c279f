/*
 * Finds the writer for a scene layer by asking each dumper in turn; the first match wins.
 */
#include "headless/LayerDumpers.h"

namespace headless {

const LayerDumper* findLayerDumper(const engine::Node& layer) {
    const LayerDumper* all[] = {&titleLayerDumper(), &boardLayerDumper(), &rankingLayerDumper()};
    for (const LayerDumper* dumper : all)
        if (dumper->matches(layer)) return dumper;
    return nullptr;
}

}  // namespace headless
