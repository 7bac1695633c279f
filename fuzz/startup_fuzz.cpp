// Start-up with any preference file on disk: the app launches, the title's sound and
// music switches work, a game and the ranking screen can be opened, and afterwards the
// file on disk is a sound store again (a broken one was kept aside, byte for byte).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "FuzzCheck.h"
#include "FuzzGame.h"
#include "game/Scenes.h"
#include "title/FirstScene.h"

namespace {

std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void tapNode(const engine::Node* node) {
    if (node == nullptr) return;
    engine::eventDispatcher().touchBegan(0, node->position());
    engine::eventDispatcher().touchEnded(0, node->position());
    engine::director().step(1.0f / 60.0f);
}

template <class T>
T* runningLayer() {
    auto* scene = engine::director().runningScene();
    if (scene == nullptr || scene->children().empty()) return nullptr;
    return dynamic_cast<T*>(scene->children().front().get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzgame::stopGame();
    fuzzgame::emptyWorkFolder();
    const std::string file = fuzzgame::preferencesFile();
    { std::ofstream(file, std::ios::binary) << bytes; }
    std::map<std::string, engine::Preferences::Value> parsed;
    const bool readable = engine::Preferences::parse(bytes, parsed);

    fuzzgame::startGame();
    fuzzgame::settle();
    auto* title = runningLayer<FirstScene>();
    FUZZ_CHECK(title != nullptr);
    tapNode(title->soundButton);
    tapNode(title->bgmButton1);
    tapNode(title->bgmButton2);
    tapNode(title->bgmButton2);
    fuzzgame::settle();

    // The switches saved: the file is a store again, and a broken one was kept aside.
    std::map<std::string, engine::Preferences::Value> saved;
    FUZZ_CHECK(engine::Preferences::parse(readAll(file), saved));
    if (!readable) FUZZ_CHECK(readAll(file + ".corrupt") == bytes);

    engine::eventDispatcher().removeAll();
    engine::director().runWithScene(createGameScene());
    fuzzgame::settle();
    engine::eventDispatcher().removeAll();
    engine::director().runWithScene(createRankingScene());
    fuzzgame::settle();
    fuzzgame::stopGame();
    return 0;
}
