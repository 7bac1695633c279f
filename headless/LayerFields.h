// LayerFields: what the per-layer dump writers use to put a layer's fields into the
// dump under their names in the code, and to tag the nodes those fields refer to
// ("field": "blockSprite[4]"). Array bounds are clamped to the array's real size, so a
// wild counter can never read past it. JSON array index i is the field's index i.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/geometry.h"
#include "engine/node.h"

namespace headless {

// The field names that refer to each node, in the order they were written.
using NodeFieldNames = std::map<const engine::Node*, std::vector<std::string>>;

nlohmann::json pointJson(engine::Point p);
nlohmann::json sizeJson(engine::Size s);
nlohmann::json colorJson(engine::Color c);
nlohmann::json rectJson(engine::Rect r);

class LayerFields {
public:
    LayerFields(nlohmann::json& out, NodeFieldNames& nodeNames) : out_(out), nodeNames_(nodeNames) {}

    void number(const char* name, double value) { out_[name] = value; }
    void number(const char* name, int value) { out_[name] = value; }
    void flag(const char* name, bool value) { out_[name] = value; }
    void point(const char* name, engine::Point value) { out_[name] = pointJson(value); }
    void color(const char* name, engine::Color value) { out_[name] = colorJson(value); }
    void text(const char* name, const std::string& value) { out_[name] = value; }
    void node(const char* name, const engine::Node* node) { tag(node, name); }
    // A value the helpers above do not cover, already in JSON.
    void raw(const char* name, nlohmann::json value) { out_[name] = std::move(value); }

    // Arrays: entries from..to inclusive; index i of the JSON array is entry i, and
    // entries before `from` are written as null.
    template <class T, std::size_t N>
    void numbers(const char* name, const T (&values)[N], int from, int to) {
        array(name, N, from, to, [&](int i) { return nlohmann::json(values[i]); });
    }
    template <std::size_t N>
    void flags(const char* name, const bool (&values)[N], int from, int to) {
        array(name, N, from, to, [&](int i) { return nlohmann::json(values[i]); });
    }
    template <std::size_t N>
    void points(const char* name, const engine::Point (&values)[N], int from, int to) {
        array(name, N, from, to, [&](int i) { return pointJson(values[i]); });
    }
    template <std::size_t N>
    void colors(const char* name, const engine::Color (&values)[N], int from, int to) {
        array(name, N, from, to, [&](int i) { return colorJson(values[i]); });
    }
    template <std::size_t N>
    void texts(const char* name, const std::string (&values)[N], int from, int to) {
        array(name, N, from, to, [&](int i) { return nlohmann::json(values[i]); });
    }
    // A text kept as a fixed char buffer, up to its first NUL.
    template <std::size_t N>
    void textBuffer(const char* name, const char (&buffer)[N]) {
        std::size_t length = 0;
        while (length < N && buffer[length] != '\0') ++length;
        out_[name] = std::string(buffer, length);
    }
    template <class T, std::size_t N>
    void nodes(const char* name, T* const (&values)[N], int from, int to) {
        forRange(N, from, to, [&](int i) { tag(values[i], std::string(name) + "[" + std::to_string(i) + "]"); });
    }

private:
    template <class Fn>
    static void forRange(std::size_t size, int from, int to, Fn fn) {
        int last = std::min(to, static_cast<int>(size) - 1);
        for (int i = std::max(from, 0); i <= last; ++i) fn(i);
    }
    template <class Fn>
    void array(const char* name, std::size_t size, int from, int to, Fn entry) {
        nlohmann::json values = nlohmann::json::array();
        for (int i = 0; i < from && i < static_cast<int>(size); ++i) values.push_back(nullptr);
        forRange(size, from, to, [&](int i) { values.push_back(entry(i)); });
        out_[name] = std::move(values);
    }
    void tag(const engine::Node* node, const std::string& name) {
        if (node) nodeNames_[node].push_back(name);
    }

    nlohmann::json& out_;
    NodeFieldNames& nodeNames_;
};

}  // namespace headless
