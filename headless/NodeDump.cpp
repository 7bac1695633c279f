/*
 * Turns a node and its descendants into nested JSON by a depth-first walk. Each node gets its
 * identity, geometry and looks, then its children in sorted order. The field names are looked up
 * by node address, so the layer writers must have filled the map before the walk starts. Keys such
 * as name, tag, field and the outline pair appear only when there is something to say, so readers
 * must treat them as optional.
 */
#include "headless/NodeDump.h"

#include "engine/image_node.h"
#include "engine/text_label.h"

namespace headless {

namespace {

// How deep a tree may go before the dump stops descending (a cycle cannot happen in
// the engine's tree, but a runaway nesting should not exhaust the stack).
constexpr int kMaxDepth = 64;

void addContent(const engine::Node& node, nlohmann::json& out) {
    if (const auto* image = dynamic_cast<const engine::ImageNode*>(&node)) {
        out["file"] = image->file();
    } else if (const auto* label = dynamic_cast<const engine::TextLabel*>(&node)) {
        out["text"] = label->text();
        out["font"] = label->fontFile();
        out["fontSize"] = label->fontSize();
        if (label->outlineWidth() > 0) {
            out["outlineWidth"] = label->outlineWidth();
            out["outlineColor"] = colorJson(label->outlineColor());
        }
    }
}

void addFieldNames(const engine::Node& node, const NodeFieldNames& fieldNames, nlohmann::json& out) {
    auto found = fieldNames.find(&node);
    if (found == fieldNames.end() || found->second.empty()) return;
    // A node held by two fields gets the first name under "field" and both under "fields"; with
    // one name "fields" is left out.
    out["field"] = found->second.front();
    if (found->second.size() > 1) out["fields"] = found->second;
}

nlohmann::json dumpNode(const engine::Node& node, const NodeFieldNames& fieldNames, int depth) {
    nlohmann::json out;
    out["kind"] = node.kind();
    addFieldNames(node, fieldNames, out);
    if (!node.name().empty()) out["name"] = node.name();
    if (node.tag() != -1) out["tag"] = node.tag();
    addContent(node, out);
    out["position"] = pointJson(node.position());
    out["anchor"] = pointJson(node.anchor());
    out["scale"] = {{"x", node.scaleX()}, {"y", node.scaleY()}};
    out["rotation"] = node.rotation();
    out["opacity"] = node.opacity();
    out["color"] = colorJson(node.color());
    out["zOrder"] = node.zOrder();
    out["visible"] = node.visible();
    out["contentSize"] = sizeJson(node.contentSize());
    out["boundingBox"] = rectJson(node.boundingBox());
    engine::Size size = node.contentSize();
    // The node's own rectangle, from its origin to its content size, carried through the world
    // transform.
    out["worldBox"] = rectJson(engine::transformRect(node.worldTransform(), {0.0f, 0.0f, size.width, size.height}));
    out["actions"] = node.runningActionCount();
    nlohmann::json children = nlohmann::json::array();
    // The root has depth 0, so a node at depth 64 is still written, but with an empty children
    // array.
    if (depth < kMaxDepth)
        for (const engine::Node* child : node.sortedChildren()) children.push_back(dumpNode(*child, fieldNames, depth + 1));
    out["children"] = std::move(children);
    return out;
}

}  // namespace

nlohmann::json dumpNodeTree(const engine::Node& root, const NodeFieldNames& fieldNames) {
    return dumpNode(root, fieldNames, 0);
}

}  // namespace headless
