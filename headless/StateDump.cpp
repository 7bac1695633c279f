/*
 * Collects the running game's state into one JSON document and writes it to a file. dumpState()
 * joins the scene, layer and node sections with the shared state, preferences, frame counters and
 * recordings. It reads through the engine's global accessors and does not step the clock, so a
 * dump shows the moment between two frames. Where a scene, layer or recording backend is absent,
 * its section still appears, as an empty value or null.
 */
#include "headless/StateDump.h"

#include <fstream>

#include "engine/engine.h"
#include "headless/LayerDumpers.h"
#include "headless/NodeDump.h"

namespace headless {

// A braced list of pairs that each begin with a string becomes a JSON object, not an array; the
// helpers below rely on this too.
nlohmann::json pointJson(engine::Point p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::json sizeJson(engine::Size s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json colorJson(engine::Color c) { return {{"r", c.r}, {"g", c.g}, {"b", c.b}}; }
nlohmann::json rectJson(engine::Rect r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

namespace {

// The scene's layer: its first child (every scene of the game holds exactly one).
const engine::Node* runningLayer() {
    const engine::Scene* scene = engine::director().runningScene();
    if (!scene || scene->children().empty()) return nullptr;
    return scene->children().front().get();
}

void dumpSceneAndLayer(nlohmann::json& out) {
    const engine::Node* layer = runningLayer();
    const LayerDumper* dumper = layer ? findLayerDumper(*layer) : nullptr;
    // Three cases: a layer with a dumper gives that dumper's scene name, a layer without one gives
    // "unknown", and no layer at all gives "empty".
    out["scene"] = {{"name", dumper ? dumper->sceneName : (layer ? "unknown" : "empty")},
                    {"transitioning", engine::director().transitioning()}};
    // Made an object at once, so a layer without a dumper is written as {} and not as null.
    nlohmann::json fields = nlohmann::json::object();
    NodeFieldNames names;
    if (dumper) {
        // The writer gets both the fields and the names. The layer must be dumped before the node
        // tree, which takes the names to tag its nodes.
        LayerFields writer(fields, names);
        dumper->write(*layer, writer);
    }
    out["layer"] = std::move(fields);
    const engine::Scene* scene = engine::director().runningScene();
    out["nodes"] = scene ? dumpNodeTree(*scene, names) : nlohmann::json(nullptr);
}

nlohmann::json dumpLog() {
    nlohmann::json lines = nlohmann::json::array();
    for (const engine::LogLine& line : engine::logLines()) lines.push_back({{"tag", line.tag}, {"text", line.text}});
    return lines;
}

nlohmann::json audioCallJson(const engine::AudioCall& call) {
    // The operation decides which details follow; one not listed below is written with its "op"
    // alone.
    nlohmann::json out{{"op", call.op}};
    if (call.op == "playMusic") {
        out["file"] = call.file;
        out["loop"] = call.loop;
    } else if (call.op == "setMusicVolume") {
        out["volume"] = call.volume;
    } else if (call.op == "preloadEffect") {
        out["file"] = call.file;
    } else if (call.op == "playEffect") {
        out["file"] = call.file;
        out["loop"] = call.loop;
        out["pitch"] = call.pitch;
        out["pan"] = call.pan;
        out["gain"] = call.gain;
    }
    return out;
}

nlohmann::json dumpAudio() {
    nlohmann::json calls = nlohmann::json::array();
    // Without a recording backend the result is an empty array, so a reader finds the same type
    // either way.
    if (const engine::RecordingAudio* audio = engine::recordingAudio())
        for (const engine::AudioCall& call : audio->calls()) calls.push_back(audioCallJson(call));
    return calls;
}

nlohmann::json dumpHttp() {
    nlohmann::json exchanges = nlohmann::json::array();
    for (const engine::HttpExchange& exchange : engine::httpClient().history()) {
        const engine::HttpResponse& reply = exchange.response;
        exchanges.push_back({{"url", exchange.url},
                             {"body", exchange.body},
                             {"delivered", exchange.delivered},
                             {"reply",
                              {{"succeeded", reply.succeeded},
                               {"responseCode", reply.responseCode},
                               {"body", reply.body},
                               {"errorText", reply.errorText}}}});
    }
    return exchanges;
}

nlohmann::json dumpJava() {
    nlohmann::json calls = nlohmann::json::array();
    for (const engine::JavaCall& call : engine::javaBridge().calls())
        calls.push_back({{"classPath", call.classPath}, {"name", call.name}, {"signature", call.signature}});
    return calls;
}

}  // namespace

nlohmann::json dumpPrefs() {
    nlohmann::json prefs = nlohmann::json::object();
    // The visit stores each preference under its own JSON type, so a number stays a number and a
    // text a text. The key is captured by an explicit reference because C++17 lambdas cannot
    // capture a structured binding by name.
    for (const auto& [key, value] : engine::preferences().values())
        std::visit([&, &key = key](const auto& v) { prefs[key] = v; }, value);
    return prefs;
}

nlohmann::json dumpRecordings() {
    nlohmann::json out;
    out["log"] = dumpLog();
    out["audio"] = dumpAudio();
    out["http"] = dumpHttp();
    out["java"] = dumpJava();
    nlohmann::json urls = nlohmann::json::array();
    nlohmann::json boxes = nlohmann::json::array();
    // Both arrays are made before this check, so they are present and empty when there is no
    // recording backend.
    if (const engine::RecordingSystemUi* ui = engine::recordingSystemUi()) {
        for (const std::string& url : ui->urls()) urls.push_back(url);
        for (const auto& box : ui->messageBoxes()) boxes.push_back({{"title", box.title}, {"message", box.message}});
    }
    out["urls"] = std::move(urls);
    out["messageBoxes"] = std::move(boxes);
    return out;
}

nlohmann::json dumpState() {
    nlohmann::json out;
    dumpSceneAndLayer(out);
    out["shared"] = dumpShared();
    out["prefs"] = dumpPrefs();
    out["frame"] = {{"elapsed", engine::director().elapsed()},
                    {"frames", engine::director().frameCount()},
                    {"httpPending", engine::httpClient().pending()},
                    {"screen", sizeJson(engine::director().screenSize())},
                    {"visible", sizeJson(engine::director().visibleSize())}};
    nlohmann::json recordings = dumpRecordings();
    // The recordings go in at the top level beside the other sections. A key that matched one of
    // those would replace it, so a new section needs a name of its own.
    for (auto& [key, value] : recordings.items()) out[key] = value;
    return out;
}

bool writeStateDump(const std::string& file) {
    // Opening empties an existing file before the state is gathered. Binary mode keeps line ends
    // the same on each platform.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Texts from outside (server replies in the log) may not be valid UTF-8: replace
    // bad bytes instead of failing the dump.
    out << dumpState().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // The stream remembers a failed write, so an error met while writing the text also gives
    // false.
    return static_cast<bool>(out);
}

}  // namespace headless
