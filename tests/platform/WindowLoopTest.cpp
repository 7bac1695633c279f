// The desktop frame loop as a player's window lives it, on SDL's dummy video and sound
// drivers: a screen that stays the same is drawn once; a finger on a button draws it
// again; a minimised or hidden window (or a hidden page) holds the game's clock and its
// sound, and both go on when it is shown; a window that only lost the focus holds the
// game but keeps its sound. A request out wakes the resting loop with its reply, and
// travels on while the window is away.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/DesktopLoop.h"
#include "platform/DesktopWindow.h"
#include "platform/MixerAudio.h"
#include "support/RawReplyServer.h"
#include "support/TestNames.h"

namespace platformtest {
namespace {

constexpr engine::Color kPressed{166, 166, 166};

void pushWindowEvent(SDL_WindowEventID what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    SDL_PushEvent(&event);
}

struct AwayCase {
    std::string name;
    std::function<void(platform::LoopPasses&)> leave;
    std::function<void(platform::LoopPasses&)> comeBack;
    bool soundHeld;  // the sound device stops while away
};

class WindowLoopTest : public PlatformTest, public ::testing::WithParamInterface<AwayCase> {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window_ = platform::DesktopWindow::open("loop", {640.0f, 1136.0f}, {});
        ASSERT_NE(window_, nullptr);
        engine::stopRuntime();
        engine::RuntimeConfig config;
        config.resourceDir = dir().string();
        config.preferencesFile = (dir() / "prefs.json").string();
        config.screen = window_->drawableSize();
        auto mixer = std::make_unique<platform::MixerAudio>();
        mixer_ = mixer.get();
        config.audio = std::move(mixer);
        engine::startRuntime(std::move(config));
        engine::director().setDesignResolution({640.0f, 1136.0f});

        engine::Scene* scene = show(engine::Scene::make());
        auto button = engine::ImageNode::make(kWhitePicture);
        button->setPosition({320, 568});
        button_ = scene->add(std::move(button));
        engine::Node* target = button_;
        engine::TouchListener press;
        press.onBegan = [target](const engine::Touch& touch) {
            if (target->boundingBox().contains(touch.location)) target->setColor(kPressed);
            return true;
        };
        engine::eventDispatcher().addTouchListener(press, 1);
        hooks_ = {[] { engine::director().pause(); }, [] { engine::director().resume(); }};
        loop_ = std::make_unique<platform::LoopPasses>(*window_, hooks_);
    }

    void TearDown() override {
        loop_.reset();
        engine::stopRuntime();
        window_.reset();
        SDL_Quit();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }

    // A finger down on the middle of the window, where the button is.
    void fingerOnButton() {
        SDL_Event event{};
        event.type = SDL_FINGERDOWN;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = 7;
        event.tfinger.x = 0.5f;
        event.tfinger.y = 0.5f;
        SDL_PushEvent(&event);
    }

    void passes(int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(loop_->pass());
    }

    std::unique_ptr<platform::DesktopWindow> window_;
    engine::Node* button_ = nullptr;
    platform::MixerAudio* mixer_ = nullptr;
    platform::AppHooks hooks_;
    std::unique_ptr<platform::LoopPasses> loop_;
};

TEST_F(WindowLoopTest, TheSameScreenIsDrawnOnceAndAFingerDrawsItAgain) {
    passes(5);
    EXPECT_EQ(loop_->framesDrawn(), 1u);
    EXPECT_FALSE(loop_->wantsFrames()) << "nothing runs: the loop may sleep";

    fingerOnButton();
    passes(3);
    EXPECT_EQ(button_->color(), kPressed);
    EXPECT_EQ(loop_->framesDrawn(), 2u);

    pushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    passes(2);
    EXPECT_EQ(loop_->framesDrawn(), 3u) << "an uncovered window needs its pixels again";
}

TEST_F(WindowLoopTest, TheFirstPictureRehearsedUnseenIsStillDrawnAndShownOnce) {
    // A budget of nothing: one quad per call after the call that builds the picture.
    int calls = 0;
    while (!loop_->rehearseFirstPicture(0.0) && calls < 100) ++calls;
    EXPECT_LT(calls, 100) << "the rehearsal never ends";
    EXPECT_EQ(loop_->framesDrawn(), 0u) << "a rehearsal shows nothing";
    passes(3);
    EXPECT_EQ(loop_->framesDrawn(), 1u);
    fingerOnButton();
    passes(2);
    EXPECT_EQ(loop_->framesDrawn(), 2u) << "a finger still draws the screen again";
}

TEST_P(WindowLoopTest, AwayHoldsTheGameAndGoesOnWhenBack) {
    const AwayCase& c = GetParam();
    button_->run(engine::moveBy(10.0f, {100, 0}));
    passes(3);
    ASSERT_TRUE(loop_->wantsFrames());
    ASSERT_TRUE(mixer_->deviceOpen());
    ASSERT_FALSE(mixer_->held());

    c.leave(*loop_);
    passes(1);
    EXPECT_TRUE(engine::director().paused());
    EXPECT_FALSE(loop_->wantsFrames()) << "the loop sleeps while away";
    EXPECT_EQ(mixer_->held(), c.soundHeld);
    EXPECT_EQ(Mix_PausedMusic() != 0, c.soundHeld);
    const double heldAt = engine::director().elapsed();
    const engine::Point heldPosition = button_->position();
    passes(5);
    EXPECT_EQ(engine::director().elapsed(), heldAt);
    EXPECT_EQ(button_->position(), heldPosition);

    c.comeBack(*loop_);
    passes(1);
    EXPECT_FALSE(engine::director().paused());
    EXPECT_FALSE(mixer_->held());
    EXPECT_EQ(Mix_PausedMusic(), 0);
    EXPECT_TRUE(loop_->wantsFrames()) << "the move goes on";
    EXPECT_EQ(engine::director().elapsed(), heldAt) << "the time away is not the game's";
}

// The window's pixels now (what the player sees).
std::vector<Uint32> windowPixels(SDL_Renderer* renderer) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    std::vector<Uint32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4);
    return pixels;
}

// A driver that lost the textures: the loop draws again, and a picture that let its
// pixels go once its texture was made reads them again from its file.
TEST_F(WindowLoopTest, AfterTheDriverLostTheTexturesThePictureIsTheSame) {
    auto quarters = engine::ImageNode::make(kQuartersPicture);
    quarters->setPosition({320, 300});
    quarters->setScale(3.0f);
    const engine::ImageNode* picture = engine::director().runningScene()->add(std::move(quarters));
    for (const SDL_EventType reset : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
        SCOPED_TRACE(reset == SDL_RENDER_TARGETS_RESET ? "targets reset" : "device reset");
        passes(2);
        ASSERT_NE(picture->bitmap(), nullptr);
        EXPECT_FALSE(picture->bitmap()->holdsPixels()) << "the texture holds the picture";
        const std::vector<Uint32> before = windowPixels(window_->renderer());
        const unsigned long drawn = loop_->framesDrawn();

        SDL_Event event{};
        event.type = reset;
        SDL_PushEvent(&event);
        passes(2);
        EXPECT_EQ(loop_->framesDrawn(), drawn + 1);
        EXPECT_TRUE(windowPixels(window_->renderer()) == before) << "the same picture after the reset";
    }
}

// A short reply from a loopback server.
constexpr const char* kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";

Uint32 quitLater(Uint32, void*) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return 0;
}

TEST_F(WindowLoopTest, AReplyWakesTheLoopOfAGameAtRest) {
    RawReplyServer server(kOkReply);
    ASSERT_GT(server.port(), 0);
    passes(3);
    ASSERT_FALSE(loop_->wantsFrames()) << "nothing runs: the loop would sleep until input";
    std::string reply;
    engine::httpClient().post("http://127.0.0.1:" + std::to_string(server.port()) + "/echo", "a=1",
                              [&reply](engine::HttpClient*, engine::HttpResponse* response) {
                                  reply = response->body;
                                  engine::director().end();
                              });
    // No input comes: only the reply can end this loop. The window closes by itself if
    // it never does, so a broken loop fails the test instead of hanging it.
    const SDL_TimerID stop = SDL_AddTimer(30000, quitLater, nullptr);
    platform::runDesktopLoop(*window_, hooks_);
    SDL_RemoveTimer(stop);
    EXPECT_EQ(reply, "ok");
    EXPECT_TRUE(engine::director().ended());
}

TEST_F(WindowLoopTest, ARequestTravelsOnWhileTheWindowIsAway) {
    RawReplyServer server(kOkReply);
    ASSERT_GT(server.port(), 0);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    passes(1);
    ASSERT_TRUE(engine::director().paused());
    std::string reply;
    engine::httpClient().post("http://127.0.0.1:" + std::to_string(server.port()) + "/echo", "a=1",
                              [&reply](engine::HttpClient*, engine::HttpResponse* response) { reply = response->body; });
    for (int i = 0; i < 5000 && engine::httpClient().transferring(); ++i) {
        passes(1);
        SDL_Delay(1);
    }
    EXPECT_FALSE(engine::httpClient().transferring()) << "the transfer ended while the game was held";
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(reply, "") << "the reply waits for the game's next step";
    EXPECT_EQ(engine::httpClient().pending(), 1u);

    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    for (int i = 0; i < 5000 && reply.empty(); ++i) {
        passes(1);
        SDL_Delay(1);
    }
    EXPECT_EQ(reply, "ok");
    EXPECT_EQ(engine::httpClient().pending(), 0u);
}

const AwayCase kAwayCases[] = {
    {"minimised and restored", [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED); },
     [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_RESTORED); }, true},
    {"hidden and shown", [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_HIDDEN); },
     [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_SHOWN); }, true},
    {"a page hidden and shown by its browser", [](platform::LoopPasses& loop) { loop.setPageHidden(true); },
     [](platform::LoopPasses& loop) { loop.setPageHidden(false); }, true},
    {"the focus lost and back", [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); },
     [](platform::LoopPasses&) { pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); }, false},
};

INSTANTIATE_TEST_SUITE_P(Windows, WindowLoopTest, ::testing::ValuesIn(kAwayCases),
                         [](const ::testing::TestParamInfo<AwayCase>& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace platformtest
