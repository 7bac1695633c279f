// A scene the player comes back to looks the same, frame by frame, whether its pictures
// stayed with the renderer or were let go while the player was away and made again:
// every frame from the first that shows the scene to the end of its fade is compared,
// byte for byte, with the same path taken after a short absence.
#include <functional>

#include "HeadlessFixture.h"
#include "board/AddSubLayer001.h"
#include "platform/SoftwareFrame.h"
#include "support/TestNames.h"
#include "title/FirstScene.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kShortAway = 60;  // frames, past the fade in: every texture stays

template <class T>
T* runningLayer() {
    engine::Scene* scene = engine::director().runningScene();
    if (!scene || scene->children().empty()) return nullptr;
    return dynamic_cast<T*>(scene->children().front().get());
}

void tapAt(engine::Point p) {
    engine::eventDispatcher().touchBegan(0, p);
    engine::eventDispatcher().touchEnded(0, p);
}

void press(engine::KeyCode key) { engine::eventDispatcher().keyReleased(key); }

void leaveTheGameByBack() { press(engine::KeyCode::Back); }
void leaveTheGameByHome() {
    if (auto* board = runningLayer<AddSubLayer001>()) tapAt(board->homeButton->position());
}
void playFromTheTitle() {
    if (auto* title = runningLayer<FirstScene>()) tapAt(title->stageButton[1]->position());
}

enum class Away { InAGame, OnTheTitle };

struct ComingBack {
    const char* name;
    Away away;       // a game from Play on, or the title after a short game
    int framesAway;  // drawn
    std::function<void()> comeBack;
};

const ComingBack kCases[] = {
    {"the title after a long game, by the back key", Away::InAGame, 600, leaveTheGameByBack},
    {"the title after a long game, by the home button", Away::InAGame, 600, leaveTheGameByHome},
    {"the title after a very long game", Away::InAGame, 3000, leaveTheGameByBack},
    {"a game after a long stay on the title", Away::OnTheTitle, 600, playFromTheTitle},
};

void PrintTo(const ComingBack& path, std::ostream* out) { *out << path.name; }

// What the player sees, frame after frame, drawn as the window draws: every frame.
struct Watched {
    std::vector<std::size_t> frames;  // a hash of each frame's pixels
    std::size_t texturesBeforeComingBack = 0;
};

class PicturesComeBack : public HeadlessFixture, public ::testing::WithParamInterface<ComingBack> {
protected:
    Watched watch(int framesAway) {
        Watched seen;
        app::LaunchOptions options;
        start(options);
        platform::SoftwareFrame frame(640, 1136);
        EXPECT_TRUE(frame.ok());
        auto pass = [&frame](int frames) {
            for (int i = 0; i < frames; ++i) {
                engine::director().step(kFrame);
                frame.drawDirector(engine::director());
            }
        };
        pass(kShortAway);
        press(engine::KeyCode::Return);
        if (GetParam().away == Away::OnTheTitle) {
            // Shown once, the game's pictures are made; then the stay on the title.
            pass(kShortAway);
            leaveTheGameByBack();
        }
        pass(framesAway);
        seen.texturesBeforeComingBack = frame.frameRenderer().cachedTextureCount();
        GetParam().comeBack();
        for (int i = 0; i < 10 * 60 && engine::director().transitioning(); ++i) {
            pass(1);
            if (!engine::director().showingOutgoing()) seen.frames.push_back(hashOf(frame));
        }
        for (int i = 0; i < 10; ++i) {
            pass(1);
            seen.frames.push_back(hashOf(frame));
        }
        headless::stopHeadlessGame();
        return seen;
    }

    static std::size_t hashOf(const platform::SoftwareFrame& frame) {
        std::string pixels;
        pixels.reserve(static_cast<std::size_t>(frame.width() * frame.height() * 4));
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const SDL_Color c = frame.pixel(x, y);
                pixels += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b),
                           static_cast<char>(c.a)};
            }
        return std::hash<std::string>{}(pixels);
    }
};

TEST_P(PicturesComeBack, TheSceneLooksAsAfterAShortAbsence) {
    const Watched shortly = watch(kShortAway);
    const Watched long_ = watch(GetParam().framesAway);
    // The long absence did let pictures go.
    EXPECT_LT(long_.texturesBeforeComingBack, shortly.texturesBeforeComingBack);
    ASSERT_EQ(long_.frames.size(), shortly.frames.size());
    ASSERT_FALSE(shortly.frames.empty());
    for (std::size_t i = 0; i < shortly.frames.size(); ++i) EXPECT_EQ(long_.frames[i], shortly.frames[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Paths, PicturesComeBack, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ComingBack>& info) { return caseName(info.param.name); });

}  // namespace
