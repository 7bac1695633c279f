// Window positions become design points, SDL's fingers, mouse, keys and text become the
// engine's touches, keys and typed text.
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/InputRouter.h"
#include "platform/ViewFit.h"

namespace platformtest {
namespace {

// Checks the way from window input to game events, in two parts. The first maps window points to
// design points and back, with bars, high DPI and the upward y axis of the design. The second
// feeds hand-made SDL events through a router into the engine's dispatcher, where listeners write
// each arrival as a line of text. Tests then compare the whole list of lines, so order, ids,
// positions and unwanted extra events all count.
TEST(WindowToDesign, MapsWindowPointsIntoTheVisibleDesignArea) {
    struct Case {
        const char* name;
        engine::Size window, drawable, design;
        engine::Point windowPos, expected;
    };
    // Window y grows downwards and design y upwards, so the window's top-left is the design's full
    // height. The play spot shows the sum: the scale is 1920 / 1138 = 1.687, 768 / 1.687 = 455.2,
    // and 1138 - 455.2 = 682.8. Points in a bar are not clamped: x 90 is 90 left of the picture's
    // edge at 180, hence -90. In the tall window the scale is 0.5, the picture 568 high, and each
    // bar (1000 - 568) / 2 = 216.
    const Case cases[] = {
        {"phone-sized top-left", {640, 1136}, {640, 1136}, {640, 1136}, {0, 0}, {0, 1136}},
        {"phone-sized bottom-right", {640, 1136}, {640, 1136}, {640, 1136}, {640, 1136}, {640, 0}},
        {"phone-sized middle", {640, 1136}, {640, 1136}, {640, 1136}, {320, 568}, {320, 568}},
        {"full-HD top-left", {1080, 1920}, {1080, 1920}, {640, 1138}, {0, 0}, {0, 1138}},
        {"full-HD play spot", {1080, 1920}, {1080, 1920}, {640, 1138}, {540, 768}, {320, 682.8f}},
        {"full-HD bottom-right", {1080, 1920}, {1080, 1920}, {640, 1138}, {1080, 1920}, {640, 0}},
        // High DPI: the window has half as many coordinates as the drawable has pixels.
        {"high-DPI middle", {540, 960}, {1080, 1920}, {640, 1138}, {270, 480}, {320, 569}},
        {"high-DPI top-right", {540, 960}, {1080, 1920}, {640, 1138}, {540, 0}, {640, 1138}},
        // A window wider than the game: 180-pixel bars left and right.
        {"letterbox left edge", {1000, 1136}, {1000, 1136}, {640, 1136}, {180, 1136}, {0, 0}},
        {"letterbox right edge", {1000, 1136}, {1000, 1136}, {640, 1136}, {820, 0}, {640, 1136}},
        {"letterbox in the bar", {1000, 1136}, {1000, 1136}, {640, 1136}, {90, 568}, {-90, 568}},
        // A window taller than the game: bars above and below, the picture half size.
        {"tall window top edge", {320, 1000}, {320, 1000}, {640, 1136}, {160, 216}, {320, 1136}},
        {"tall window bottom edge", {320, 1000}, {320, 1000}, {640, 1136}, {0, 784}, {0, 0}},
    };
    for (const Case& c : cases) {
        engine::Point got = platform::windowToDesign(c.windowPos, c.window, c.drawable, c.design);
        // The tolerance is needed because 1080 x 1920 and 640 x 1138 differ slightly in shape,
        // which leaves a sliver of a bar at each side.
        EXPECT_NEAR(got.x, c.expected.x, 0.25f) << c.name;
        EXPECT_NEAR(got.y, c.expected.y, 0.25f) << c.name;
    }
}

TEST(WindowToDesign, RoundTripsThroughTheDrawnPicture) {
    // The last two outputs are much wider and much narrower than the design, so bars at the sides
    // and bars above and below are both covered.
    const engine::Size outputs[] = {{640, 1136}, {1080, 1920}, {1000, 700}, {333, 1500}};
    for (engine::Size output : outputs) {
        platform::ViewFit fit = platform::fitDesign({640, 1138}, output);
        engine::Point design{123.0f, 987.0f};
        // The output serves as both window and drawable size, so a pixel position can be passed as
        // a window position unchanged.
        engine::Point back = platform::windowToDesign(platform::designToPixel(fit, design), output, output, {640, 1138});
        EXPECT_NEAR(back.x, design.x, 0.01f);
        EXPECT_NEAR(back.y, design.y, 0.01f);
    }
}

// Records what reaches the game, one line per event: "began 0 320 568".
class InputRouterTest : public PlatformTest {
protected:
    void SetUp() override {
        // The base starts the engine runtime, so it must run before listeners are added to the
        // dispatcher.
        PlatformTest::SetUp();
        // The listeners capture `this`. The base TearDown stops the runtime before the fixture and
        // its `seen` list are destroyed.
        engine::TouchListener touches;
        touches.onBegan = [this](const engine::Touch& t) {
            record("began", t);
            return true;
        };
        touches.onMoved = [this](const engine::Touch& t) { record("moved", t); };
        touches.onEnded = [this](const engine::Touch& t) { record("ended", t); };
        touches.onCancelled = [this](const engine::Touch& t) { record("cancelled", t); };
        engine::eventDispatcher().addTouchListener(touches, 1);
        engine::KeyListener keys;
        // Only releases are listened for, so a key press adds no line to `seen`.
        keys.onReleased = [this](engine::KeyCode key) {
            seen.push_back(key == engine::KeyCode::Back ? "back" : "key " + engine::keyName(key));
        };
        engine::eventDispatcher().addKeyListener(keys, 1);
        engine::TextListener text;
        text.onTextEntered = [this](const std::string& typed) { seen.push_back("text " + typed); };
        engine::eventDispatcher().addTextListener(text, 1);
    }

    // Positions are rounded to whole numbers, which hides small scaling remainders: 639.9 and
    // 640.1 are both written as 640.
    void record(const char* what, const engine::Touch& t) {
        seen.push_back(std::string(what) + " " + std::to_string(t.id) + " " +
                       std::to_string(static_cast<int>(std::lround(t.location.x))) + " " +
                       std::to_string(static_cast<int>(std::lround(t.location.y))));
    }

    void send(const SDL_Event& event) { router.handle(event, geometry, engine::eventDispatcher()); }

    // SDL gives finger positions as fractions of the window, with y downwards: (0.5, 0.5) becomes
    // 320 569 and (0, 1) becomes 0 0.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Mouse positions are in window coordinates, unlike a finger's fractions. `which` tells a real
    // mouse from SDL_TOUCH_MOUSEID, the id SDL gives to mouse events it makes from touches.
    static SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The event's button state stays zero, so the router can tell a drag from a plain move only by
    // the button press it was sent before.
    static SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // Without a `sym` the key is known by its scancode alone, as in the escape and Android back
    // case.
    static SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        return e;
    }
    // A key known by its meaning in the keyboard's layout.
    static SDL_Event keyUp(SDL_Keycode sym) { return key(SDL_KEYUP, SDL_SCANCODE_UNKNOWN, sym); }
    static SDL_Event typed(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The text is copied into the event's fixed array; anything longer would be cut there,
        // still with its ending zero.
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        return e;
    }

    // A 1080 × 1920 window showing a 640 × 1138 design area.
    platform::WindowGeometry geometry{{1080, 1920}, {1080, 1920}, {640, 1138}};
    // Remembers between events which touches are down, so a test's events must be sent in order to
    // the same router.
    platform::InputRouter router;
    std::vector<std::string> seen;
};

TEST_F(InputRouterTest, EventsReachTheGameAsTouchesAndTheBackKey) {
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    // Ids given to the game are the lowest free ones, not SDL's: fingers 901 and 902 become 0 and
    // 1. The mouse takes id 0 too, so a finger landing while the button is held gets 1. The other
    // way round, a mouse click during a finger's touch yields no lines at all.
    const Case cases[] = {
        {"a left click is touch 0",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 540, 960), mouseMotion(1080, 0), mouseButton(SDL_MOUSEBUTTONUP, 0, 1920)},
         {"began 0 320 569", "moved 0 640 1138", "ended 0 0 0"}},
        {"mouse moves without a button are no touch", {mouseMotion(10, 10)}, {}},
        {"right button is no touch",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 540, 960, SDL_BUTTON_RIGHT), mouseButton(SDL_MOUSEBUTTONUP, 540, 960, SDL_BUTTON_RIGHT)},
         {}},
        {"mouse made up from a finger is not a second touch",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 540, 960, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
         {}},
        {"two fingers get their own ids",
         {finger(SDL_FINGERDOWN, 901, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 902, 0.0f, 1.0f),
          finger(SDL_FINGERMOTION, 902, 1.0f, 1.0f), finger(SDL_FINGERUP, 901, 0.5f, 0.5f),
          finger(SDL_FINGERUP, 902, 1.0f, 1.0f)},
         {"began 0 320 569", "began 1 0 0", "moved 1 640 0", "ended 0 320 569", "ended 1 640 0"}},
        {"a freed id is given again", 
         {finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f), finger(SDL_FINGERUP, 5, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 6, 0.5f, 0.5f),
          finger(SDL_FINGERUP, 6, 0.5f, 0.5f)},
         {"began 0 320 569", "ended 0 320 569", "began 0 320 569", "ended 0 320 569"}},
        {"the mouse is ignored while a finger is down",
         {finger(SDL_FINGERDOWN, 7, 0.5f, 0.5f), mouseButton(SDL_MOUSEBUTTONDOWN, 0, 0), mouseButton(SDL_MOUSEBUTTONUP, 0, 0),
          finger(SDL_FINGERUP, 7, 0.5f, 0.5f)},
         {"began 0 320 569", "ended 0 320 569"}},
        {"a finger while the mouse is down does not take id 0",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 540, 960), finger(SDL_FINGERDOWN, 8, 0.0f, 0.0f), finger(SDL_FINGERUP, 8, 0.0f, 0.0f),
          mouseButton(SDL_MOUSEBUTTONUP, 540, 960)},
         {"began 0 320 569", "began 1 0 1138", "ended 1 0 1138", "ended 0 320 569"}},
        {"moves and ends of unknown fingers are dropped",
         {finger(SDL_FINGERMOTION, 44, 0.5f, 0.5f), finger(SDL_FINGERUP, 44, 0.5f, 0.5f)},
         {}},
        {"escape and the Android back key are back on release",
         {key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), key(SDL_KEYUP, SDL_SCANCODE_ESCAPE), key(SDL_KEYUP, SDL_SCANCODE_AC_BACK)},
         {"back", "back"}},
        {"keys are heard on release by their meaning",
         {key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE), keyUp(SDLK_SPACE), keyUp(SDLK_RETURN), keyUp(SDLK_KP_ENTER),
          keyUp(SDLK_BACKSPACE), keyUp(SDLK_u), keyUp(SDLK_1), keyUp(SDLK_KP_3), keyUp(SDLK_KP_0)},
         {"key space", "key return", "key return", "key backspace", "key u", "key 1", "key 3", "key 0"}},
        {"keys the game has no use for are other",
         {keyUp(SDLK_F1), keyUp(SDLK_LSHIFT), keyUp(SDLK_TAB)},
         {"key other", "key other", "key other"}},
        {"typed text arrives as it was typed",
         {typed("Q"), typed("#"), typed("\xC3\xA9")},
         {"text Q", "text #", "text \xC3\xA9"}},
    };
    for (const Case& c : cases) {
        // A new router for each case, so a touch left down by one case cannot change the ids in
        // the next.
        router = platform::InputRouter();
        seen.clear();
        for (const SDL_Event& e : c.events) send(e);
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST_F(InputRouterTest, LosingFocusCancelsEveryTouchStillDown) {
    send(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    send(finger(SDL_FINGERDOWN, 2, 0.0f, 1.0f));
    // Each touch is cancelled at its last known position, in the order of the ids, and is then
    // forgotten by the router.
    router.cancelAll(engine::eventDispatcher());
    send(finger(SDL_FINGERUP, 1, 0.5f, 0.5f));  // its end arrives after the cancel: dropped
    EXPECT_EQ(seen, (std::vector<std::string>{"began 0 320 569", "began 1 0 0", "cancelled 0 320 569", "cancelled 1 0 0"}));
    EXPECT_FALSE(router.anyTouchDown());
}

}  // namespace
}  // namespace platformtest
