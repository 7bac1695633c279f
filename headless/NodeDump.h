// The scene tree as JSON: one object per node with its kind, image file or text, its
// geometry and looks, and its children in drawing order.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/node.h"
#include "headless/LayerFields.h"

namespace headless {

nlohmann::json dumpNodeTree(const engine::Node& root, const NodeFieldNames& fieldNames);

}  // namespace headless
