// The small rules of the desktop services: which addresses go to the browser, how pan
// and gain reach the mixer, the default window size, and the interstitial receiver.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/DesktopJavaBridge.h"
#include "platform/DesktopSystemUi.h"
#include "platform/DesktopWindow.h"
#include "platform/MixerAudio.h"

namespace platformtest {
namespace {

// Checks small desktop rules one by one, mostly through tables of inputs and expected results: web
// addresses, pan and volume, and the default window size. These are plain function calls that need
// no running engine. The last test registers the desktop receivers on a Java bridge, looks a
// method up, calls it, and reads the bridge's call list and the engine log for the effect.
TEST(DesktopSystemUi, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    // The scheme may be in capitals, but it must be http or https, stand at the very start and
    // have something after it. A space or a line break anywhere refuses the whole address.
    const Case cases[] = {
        {"https://example.org/store/apps/developer?id=Quarvo", true},
        {"http://127.0.0.1:8088", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"example.org", false},
        {"", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--flag", false},
        {"-https://example.org", false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::isWebAddress(c.url), c.opened) << c.url;
}

TEST(MixerAudio, PanAndGainBecomeChannelLevels) {
    struct Case {
        float pan;
        int left, right;
    };
    // The centre keeps both sides at full, and panning only lowers the far side: at 0.5 the left
    // is 0.5 * 255 = 127.5, rounded to 128. Pans beyond 1 or -1 count as the end itself.
    const Case pans[] = {{-1.0f, 255, 0}, {0.0f, 255, 255}, {1.0f, 0, 255}, {0.5f, 128, 255},
                         {-0.5f, 255, 128}, {7.0f, 0, 255}, {-7.0f, 255, 0}};
    for (const Case& c : pans) {
        platform::PanLevels levels = platform::panLevels(c.pan);
        EXPECT_EQ(levels.left, c.left) << "pan " << c.pan;
        EXPECT_EQ(levels.right, c.right) << "pan " << c.pan;
    }
    struct Level {
        float level;
        int volume;
    };
    // Volume runs from 0 to 128: 0.4 * 128 = 51.2 gives 51, and levels outside 0 to 1 are clamped.
    const Level levels[] = {{0.0f, 0}, {0.25f, 32}, {0.4f, 51}, {1.0f, 128}, {2.0f, 128}, {-1.0f, 0}};
    for (const Level& l : levels) EXPECT_EQ(platform::mixerVolume(l.level), l.volume) << "level " << l.level;
}

TEST(DesktopWindow, DefaultSizeKeepsTheGameShapeAndFitsTheDisplay) {
    struct Case {
        engine::Size display, expected;
    };
    // The sizes come to 85% of the display: 1040 * 0.85 = 884 high, and 884 * 640 / 1136 = 498
    // wide. Fractions are dropped, as in the last case, where 603.5 becomes 603.
    const Case cases[] = {
        {{1920, 1040}, {498, 884}},
        {{1280, 1024}, {490, 870}},
        {{2560, 1400}, {670, 1190}},
        // A display too narrow for the shape: the width decides.
        {{400, 1400}, {340, 603}},
    };
    for (const Case& c : cases) {
        engine::Size got = platform::defaultWindowSize({640, 1136}, c.display);
        EXPECT_EQ(got.width, c.expected.width) << c.display.width << "x" << c.display.height;
        EXPECT_EQ(got.height, c.expected.height) << c.display.width << "x" << c.display.height;
    }
}

TEST(DesktopJavaBridge, TheInterstitialIsAnsweredOnTheActivityClassOnly) {
    engine::setLogMuted(true);
    // Emptied first, so the log line checked at the end comes from this test.
    engine::clearLog();
    engine::JavaBridge bridge;
    platform::registerDesktopJavaReceivers(bridge, "org/example/Activity");
    engine::JavaMethod method;
    // Class, name and signature must all match; each of these two lookups differs in just one of
    // them.
    EXPECT_FALSE(bridge.findStaticMethod("org/example/Other", "showInterstitial", "()V", method));
    EXPECT_FALSE(bridge.findStaticMethod("org/example/Activity", "showInterstitial", "(I)V", method));
    ASSERT_TRUE(bridge.findStaticMethod("org/example/Activity", "showInterstitial", "()V", method));
    bridge.callStaticVoid(method);
    ASSERT_EQ(bridge.calls().size(), 1u);
    EXPECT_EQ(bridge.calls()[0].name, "showInterstitial");
    ASSERT_FALSE(engine::logLines().empty());
    EXPECT_EQ(engine::logLines().back().tag, "platform");
}

}  // namespace
}  // namespace platformtest
