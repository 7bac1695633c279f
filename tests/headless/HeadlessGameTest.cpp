// The headless game driven by scripts in-process: touches land at the design point a
// player's finger would, on a phone-sized and a full-HD screen, and the dump shows the
// running scene, its layer's fields and the nodes they name.
#include <functional>

#include "HeadlessFixture.h"
#include "board/AddSubLayer001.h"
#include "platform/ViewFit.h"
#include "title/FirstScene.h"

namespace platformtest {
namespace {

class HeadlessGameTest : public HeadlessFixture {
protected:
    void start(engine::Size screen) {
        app::LaunchOptions options;
        options.screen = screen;
        HeadlessFixture::start(options);
    }

    template <class T>
    T* layer() const {
        engine::Scene* scene = engine::director().runningScene();
        if (!scene || scene->children().empty()) return nullptr;
        return dynamic_cast<T*>(scene->children().front().get());
    }

    // Where a finger on a screen pixel lands in design units, the way the window maps it.
    static engine::Point fingerOn(engine::Point designTarget) {
        engine::Size screen = engine::director().screenSize();
        engine::Size visible = engine::director().visibleSize();
        engine::Point pixel = platform::designToPixel(platform::fitDesign(visible, screen), designTarget);
        pixel = {std::round(pixel.x), std::round(pixel.y)};
        return platform::windowToDesign(pixel, screen, screen, visible);
    }

    static std::string at(engine::Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }
};

TEST_F(HeadlessGameTest, ScriptedTouchesReachTheLayerWhereTheFingerIs) {
    struct Screen {
        engine::Size pixels;
        float visibleHeight;
    };
    const Screen screens[] = {{{640, 1136}, 1136}, {{1080, 1920}, 1138}};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(std::to_string(int(screen.pixels.width)) + "x" + std::to_string(int(screen.pixels.height)));
        start(screen.pixels);
        EXPECT_EQ(engine::director().visibleSize().height, screen.visibleHeight);

        // A finger on the Play button presses it; lifting it there starts a game.
        FirstScene* title = layer<FirstScene>();
        ASSERT_NE(title, nullptr);
        engine::Point play = fingerOn(title->stageButton[1]->position());
        this->play("down 0 " + at(play) + "\n");
        EXPECT_NEAR(title->touchBeganPos.x, play.x, 0.01f);
        EXPECT_NEAR(title->touchBeganPos.y, play.y, 0.01f);
        EXPECT_TRUE(title->stagePressed[1]);
        this->play("up 0 " + at(play) + "\nsettle\n");
        AddSubLayer001* game = layer<AddSubLayer001>();
        ASSERT_NE(game, nullptr);

        // On the board, a finger on lane 2 reaches the routing at that point.
        engine::Point lane = fingerOn(game->columnZone[2]->position());
        this->play("down 3 " + at(lane) + "\n");
        EXPECT_EQ(game->activeTouchId, 3);
        EXPECT_NEAR(game->touchBeganPos.x, lane.x, 0.01f);
        EXPECT_NEAR(game->touchBeganPos.y, lane.y, 0.01f);
        EXPECT_TRUE(game->columnPressed[2]);
        this->play("up 3 " + at(lane) + "\n");
        EXPECT_EQ(game->activeTouchId, -1);
        EXPECT_NEAR(game->touchEndedPos.y, lane.y, 0.01f);

        // The back key returns to the title.
        this->play("key back\nsettle\n");
        EXPECT_NE(layer<FirstScene>(), nullptr);
        headless::stopHeadlessGame();
    }
}

TEST_F(HeadlessGameTest, DumpHoldsEverySectionAndNamesNodesByTheirFields) {
    start({640, 1136});
    nlohmann::json title = dump("title.json");
    ASSERT_FALSE(title.is_discarded());
    for (const char* section : {"scene", "shared", "layer", "nodes", "prefs", "log", "audio", "http", "java", "urls",
                                "messageBoxes"})
        EXPECT_TRUE(title.contains(section)) << section;
    EXPECT_EQ(title["scene"]["name"], "title");
    EXPECT_EQ(title["scene"]["transitioning"], false);
    EXPECT_EQ(title["shared"]["bgmNumber"], 1);
    EXPECT_EQ(title["layer"]["activeTouchId"], -1);
    ASSERT_FALSE(title["audio"].empty());
    EXPECT_EQ(title["audio"][0]["op"], "playMusic");

    // The nodes that layer fields refer to carry the field's name and show its position.
    FirstScene* screen = layer<FirstScene>();
    ASSERT_NE(screen, nullptr);
    const nlohmann::json& layerNode = title["nodes"]["children"][0];
    bool foundPlay = false;
    for (const nlohmann::json& node : layerNode["children"]) {
        if (node.value("field", "") != "stageButton[1]") continue;
        foundPlay = true;
        EXPECT_EQ(node["file"], "SQ100.png");
        EXPECT_FLOAT_EQ(node["position"]["x"].get<float>(), screen->stageButton[1]->position().x);
        EXPECT_FLOAT_EQ(node["position"]["y"].get<float>(), screen->stageButton[1]->position().y);
        EXPECT_FLOAT_EQ(node["boundingBox"]["width"].get<float>(), screen->stageButton[1]->boundingBox().width);
    }
    EXPECT_TRUE(foundPlay);

    // In a game, every block node sits where the layer says its block is.
    engine::Point play = screen->stageButton[1]->position();
    this->play("tap " + at(play) + "\nsettle\n");
    nlohmann::json game = dump("game.json");
    EXPECT_EQ(game["scene"]["name"], "game");
    const nlohmann::json& fields = game["layer"];
    EXPECT_EQ(fields["laneCount"], 3);
    EXPECT_EQ(fields["cellPos"].size(), fields["cellEnd"].get<std::size_t>());
    // The history holds the board as it stands and what the undos left can reach.
    EXPECT_EQ(fields["historyPos"].size(),
              std::min(fields["historyCount"].get<std::size_t>(), fields["undoLeft"].get<std::size_t>()) + 1);
    int blocksSeen = 0;
    std::function<void(const nlohmann::json&)> visit = [&](const nlohmann::json& node) {
        std::string field = node.value("field", "");
        if (field.rfind("blockSprite[", 0) == 0) {
            int k = std::stoi(field.substr(12));
            EXPECT_EQ(node["position"], fields["blockPosition"][k]) << field;
            ++blocksSeen;
        }
        for (const nlohmann::json& child : node["children"]) visit(child);
    };
    visit(game["nodes"]);
    EXPECT_EQ(blocksSeen, fields["blockNumber"].size() - 1);
}

}  // namespace
}  // namespace platformtest
