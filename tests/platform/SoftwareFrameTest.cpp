// The software frame draws what a player would see: node geometry, tint, opacity and
// the letterbox, checked pixel by pixel.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/SoftwareFrame.h"
#include "platform/ViewFit.h"

namespace platformtest {
namespace {

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(SDL_Color actual, Rgb expected, int tolerance = 3) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel is (" << int(actual.r) << ", " << int(actual.g) << ", "
                                         << int(actual.b) << "), expected (" << expected.r << ", " << expected.g
                                         << ", " << expected.b << ")";
}

class SoftwareFrameTest : public PlatformTest {
protected:
    // A 100 × 40 white picture tinted (200, 40, 40), turned 30°, half transparent.
    engine::ImageNode* addTurnedPicture(const char* file = kWhitePicture) {
        auto scene = engine::Scene::make();
        auto picture = engine::ImageNode::make(file);
        picture->setPosition(320.0f, 600.0f);
        picture->setRotation(30.0f);
        picture->setColor({200, 40, 40});
        picture->setOpacity(128);
        engine::ImageNode* raw = scene->add(std::move(picture));
        show(std::move(scene));
        return raw;
    }

    // The frame pixel showing a design point.
    static SDL_Color at(const platform::SoftwareFrame& frame, engine::Point design) {
        platform::ViewFit fit = platform::fitDesign(engine::director().visibleSize(),
                                                    {float(frame.width()), float(frame.height())});
        engine::Point p = platform::designToPixel(fit, design);
        return frame.pixel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    }
};

// Half of (200, 40, 40) over the black background.
constexpr Rgb kHalfTint{100, 20, 20};
constexpr Rgb kBackground{0, 0, 0};

TEST_F(SoftwareFrameTest, TurnedTintedPictureCoversItsContentAndNothingElseOfItsBox) {
    // A flat-coloured picture and one with a little pattern take different roads to the screen.
    for (const char* file : {kWhitePicture, kMarkedPicture}) {
        SCOPED_TRACE(file);
        engine::ImageNode* picture = addTurnedPicture(file);
        platform::SoftwareFrame frame(640, 1136);
        ASSERT_TRUE(frame.ok());
        frame.drawDirector(engine::director());

        engine::Affine world = picture->worldTransform();
        struct Probe {
            const char* where;
            engine::Point design;
            Rgb expected;
        };
        engine::Rect box = picture->boundingBox();
        const Probe probes[] = {
            {"content centre", world.apply({50, 20}), kHalfTint},
            {"content near bottom-left", world.apply({6, 5}), kHalfTint},
            {"content near bottom-right", world.apply({94, 5}), kHalfTint},
            {"content near top-right", world.apply({94, 35}), kHalfTint},
            {"content near top-left", world.apply({6, 35}), kHalfTint},
            {"box corner bottom-left", {box.minX() + 3, box.minY() + 3}, kBackground},
            {"box corner top-right", {box.maxX() - 3, box.maxY() - 3}, kBackground},
            {"box corner top-left", {box.minX() + 3, box.maxY() - 3}, kBackground},
            {"box corner bottom-right", {box.maxX() - 3, box.minY() + 3}, kBackground},
            {"left of the box", {box.minX() - 5, box.minY() + box.height / 2}, kBackground},
            {"above the box", {box.minX() + box.width / 2, box.maxY() + 5}, kBackground},
        };
        for (const Probe& probe : probes) EXPECT_TRUE(near(at(frame, probe.design), probe.expected)) << probe.where;
    }
}

TEST_F(SoftwareFrameTest, PicturesLandWhereTheirBoxSaysOnEveryScreenShape) {
    struct Screen {
        int width, height;
    };
    const Screen screens[] = {{640, 1136}, {1080, 1920}, {900, 1136}, {640, 800}};
    for (const Screen& screen : screens) {
        engine::stopRuntime();
        startWith({float(screen.width), float(screen.height)});
        engine::ImageNode* picture = addTurnedPicture(kMarkedPicture);
        platform::SoftwareFrame frame(screen.width, screen.height);
        ASSERT_TRUE(frame.ok());
        frame.drawDirector(engine::director());
        SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height));
        engine::Affine world = picture->worldTransform();
        EXPECT_TRUE(near(at(frame, world.apply({50, 20})), kHalfTint));
        EXPECT_TRUE(near(at(frame, world.apply({90, 33})), kHalfTint));
        engine::Rect box = picture->boundingBox();
        EXPECT_TRUE(near(at(frame, {box.minX() + 3, box.minY() + 3}), kBackground));
    }
}

TEST_F(SoftwareFrameTest, MirroredAndTurnedPicturesKeepEachQuarterOfTheirContentInPlace) {
    struct Case {
        float scaleX, scaleY, degrees;
    };
    const Case cases[] = {{1, 1, 0},  {-1, 1, 0},   {1, -1, 0},  {-1, -1, 0},
                          {2, 3, 90}, {1, 1, 200}, {-1, 1, 45}, {1.5f, -0.5f, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scaleX) + " x " + std::to_string(c.scaleY) + " turned " +
                     std::to_string(c.degrees));
        auto scene = engine::Scene::make();
        auto picture = engine::ImageNode::make(kQuartersPicture);
        picture->setPosition(320.0f, 568.0f);
        picture->setScale(c.scaleX, c.scaleY);
        picture->setRotation(c.degrees);
        engine::ImageNode* raw = scene->add(std::move(picture));
        show(std::move(scene));
        platform::SoftwareFrame frame(640, 1136);
        frame.drawDirector(engine::director());
        engine::Affine world = raw->worldTransform();
        // Content coordinates have their origin at the bottom-left.
        EXPECT_TRUE(near(at(frame, world.apply({25, 30})), {255, 0, 0})) << "top-left";
        EXPECT_TRUE(near(at(frame, world.apply({75, 30})), {0, 255, 0})) << "top-right";
        EXPECT_TRUE(near(at(frame, world.apply({25, 10})), {0, 0, 255})) << "bottom-left";
        EXPECT_TRUE(near(at(frame, world.apply({75, 10})), {255, 255, 0})) << "bottom-right";
    }
}

TEST_F(SoftwareFrameTest, BarsShowOnlyWhereTheScreenShapeDiffersFromTheGame) {
    // A white picture reaching far past every edge of the game, on screens of several shapes.
    struct Case {
        const char* name;
        engine::Size launchScreen;  // sets the visible design height
        int frameWidth, frameHeight;
        struct {
            int x, y;
            bool white;
        } probes[4];
    };
    const Case cases[] = {
        // The window widened after launch: 180-pixel bars left and right.
        {"wider", {640, 1136}, 1000, 1136, {{90, 500, false}, {910, 500, false}, {185, 500, true}, {814, 500, true}}},
        // The window made taller: bars above and below.
        {"taller", {640, 1136}, 640, 1336, {{320, 50, false}, {320, 1286, false}, {320, 105, true}, {320, 1230, true}}},
        // Full HD: the design height is rounded up, and the sliver left over is no bar.
        {"full HD", {1080, 1920}, 1080, 1920, {{0, 0, true}, {1079, 0, true}, {1079, 1919, true}, {0, 1919, true}}},
    };
    for (const Case& c : cases) {
        engine::stopRuntime();
        startWith(c.launchScreen);
        auto scene = engine::Scene::make();
        auto picture = engine::ImageNode::make(kWhitePicture);
        picture->setPosition(320.0f, 568.0f);
        picture->setScale(12.0f, 40.0f);
        scene->add(std::move(picture));
        show(std::move(scene));
        platform::SoftwareFrame frame(c.frameWidth, c.frameHeight);
        frame.drawDirector(engine::director());
        for (const auto& probe : c.probes)
            EXPECT_TRUE(near(frame.pixel(probe.x, probe.y), probe.white ? Rgb{255, 255, 255} : kBackground))
                << c.name << " at " << probe.x << ", " << probe.y;
    }
}

// A frame drawn over a frame of another picture shows exactly what it shows over a
// cleared one, whether the renderer left the clear out (an opaque quad over every
// pixel comes first) or not (the first quad lets something through or misses pixels).
struct ClearCase {
    const char* name;
    std::vector<engine::DrawQuad> quads;  // in a visible design area of 640 x 1136
    bool clearSkipped;
};

void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }

engine::DrawQuad rectQuad(float left, float bottom, float right, float top, const engine::Bitmap* bitmap = nullptr,
                          engine::Color tint = engine::kWhite, std::uint8_t alpha = 255) {
    engine::DrawQuad quad;
    quad.corners[0] = {left, bottom};
    quad.corners[1] = {right, bottom};
    quad.corners[2] = {right, top};
    quad.corners[3] = {left, top};
    quad.bitmap = bitmap;
    quad.tint = tint;
    quad.alpha = alpha;
    return quad;
}

// A 4 × 4 picture of four colours whose bottom-right pixel is `cornerAlpha` opaque.
std::unique_ptr<engine::Bitmap> patternBitmap(std::uint8_t cornerAlpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
    const SDL_Color colours[] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {200, 200, 30, 255}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SDL_Color c = colours[(x / 2) + 2 * (y / 2)];
            if (x == 3 && y == 3) c.a = cornerAlpha;
            SDL_Rect pixel{x, y, 1, 1};
            SDL_FillRect(s, &pixel, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
        }
    return std::make_unique<engine::Bitmap>(s);
}

// The same rectangle seen turned by 180 degrees.
engine::DrawQuad turnedHalfRound(engine::DrawQuad quad) {
    std::swap(quad.corners[0], quad.corners[2]);
    std::swap(quad.corners[1], quad.corners[3]);
    return quad;
}

const engine::Bitmap& opaquePattern() {
    static const auto bitmap = patternBitmap(255);
    return *bitmap;
}
const engine::Bitmap& seeThroughPattern() {
    static const auto bitmap = patternBitmap(100);
    return *bitmap;
}

std::vector<ClearCase> clearCases() {
    const engine::Color grey{187, 173, 160};
    // What goes over the background: a half-transparent picture and a small solid block.
    auto withScene = [](std::vector<engine::DrawQuad> first) {
        first.push_back(rectQuad(100, 300, 500, 700, &opaquePattern(), {255, 255, 255}, 128));
        first.push_back(rectQuad(50, 50, 150, 90, nullptr, {20, 90, 200}));
        return first;
    };
    return {
        {"opaque background fill", withScene({rectQuad(0, 0, 640, 1136, nullptr, grey)}), true},
        {"opaque fill reaching past every edge", withScene({rectQuad(-20, -30, 700, 1200, nullptr, grey)}), true},
        {"opaque fill reaching far into the bars", withScene({rectQuad(-2000, -2000, 2640, 3136, nullptr, grey)}),
         true},
        {"opaque picture stretched over the game", withScene({rectQuad(0, 0, 640, 1136, &opaquePattern())}), true},
        {"invisible tap area before the background",
         withScene({rectQuad(0, 0, 100, 100, nullptr, grey, 0), rectQuad(0, 0, 640, 1136, nullptr, grey)}), true},
        {"background fill at 90 percent", withScene({rectQuad(0, 0, 640, 1136, nullptr, grey, 230)}), false},
        {"picture with a see through pixel", withScene({rectQuad(0, 0, 640, 1136, &seeThroughPattern())}), false},
        {"opaque picture faded a little", withScene({rectQuad(0, 0, 640, 1136, &opaquePattern(), engine::kWhite, 254)}),
         false},
        {"background short of the right edge", withScene({rectQuad(0, 0, 636, 1136, nullptr, grey)}), false},
        {"background short of the top edge", withScene({rectQuad(0, 0, 640, 1130, nullptr, grey)}), false},
        {"background turned half round", withScene({turnedHalfRound(rectQuad(0, 0, 640, 1136, nullptr, grey))}), false},
        {"opaque fill first but small", withScene({rectQuad(200, 200, 300, 300, nullptr, grey)}), false},
        {"nothing at all", {}, false},
    };
}

class ClearSkipTest : public PlatformTest, public ::testing::WithParamInterface<ClearCase> {
protected:
    // Every pixel of the frame, alpha included.
    static std::vector<Uint32> pixelsOf(const platform::SoftwareFrame& frame) {
        std::vector<Uint32> pixels;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                SDL_Color c = frame.pixel(x, y);
                pixels.push_back(Uint32(c.r) << 24 | Uint32(c.g) << 16 | Uint32(c.b) << 8 | c.a);
            }
        return pixels;
    }

    // Fills the whole frame, bars included, with one colour.
    static void paintOver(platform::SoftwareFrame& frame, engine::Color colour) {
        engine::DrawList list;
        list.add(rectQuad(-5000, -5000, 5000, 5000, nullptr, colour));
        frame.draw(list, {float(frame.width()), float(frame.height())});
    }
};

TEST_P(ClearSkipTest, TheFrameLooksTheSameOverAnOldPictureAsOverACleanOne) {
    const ClearCase& c = GetParam();
    engine::DrawList list;
    for (const engine::DrawQuad& quad : c.quads) list.add(quad);
    // The game's shape at two scales, and a wider window with bars at its sides.
    const struct {
        int width, height;
        bool bars;
    } outputs[] = {{320, 568, false}, {367, 652, false}, {400, 568, true}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(std::to_string(output.width) + "x" + std::to_string(output.height));
        platform::SoftwareFrame clean(output.width, output.height), reused(output.width, output.height);
        ASSERT_TRUE(clean.ok() && reused.ok());
        paintOver(clean, engine::kBlack);  // what a clear leaves
        paintOver(reused, {255, 0, 255});  // a frame that was never cleared would show it
        clean.draw(list, {640, 1136});
        reused.draw(list, {640, 1136});
        EXPECT_EQ(reused.frameRenderer().skippedClear(), c.clearSkipped && !output.bars);
        EXPECT_TRUE(pixelsOf(reused) == pixelsOf(clean)) << "the old picture shows through";
    }
}

// "opaque background fill" becomes OpaqueBackgroundFill: gtest names allow letters and digits.
std::string pascalCaseName(const ::testing::TestParamInfo<ClearCase>& info) {
    std::string name;
    bool startsWord = true;
    for (char ch : std::string(info.param.name)) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c)) name += startsWord ? static_cast<char>(std::toupper(c)) : ch;
        startsWord = !std::isalnum(c);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(FirstQuads, ClearSkipTest, ::testing::ValuesIn(clearCases()), pascalCaseName);

// The first picture drawn unseen in pieces, as a page does before it shows the game.
using RehearsalTest = ClearSkipTest;

TEST_P(RehearsalTest, APictureDrawnFirstInPiecesIsShownTheSameAsOneDrawnAtOnce) {
    const ClearCase& c = GetParam();
    engine::DrawList list;
    for (const engine::DrawQuad& quad : c.quads) list.add(quad);
    std::size_t drawable = 0;
    for (const engine::DrawQuad& quad : c.quads) drawable += quad.alpha != 0;
    const engine::Size visible{640, 1136};
    // A deadline already past ends each piece after one quad; a far one draws all in one piece.
    const struct {
        const char* name;
        Uint64 deadline;
        std::size_t expectedPieces;
    } budgets[] = {{"one quad per piece", 0, std::max<std::size_t>(drawable, 1)}, {"all in one piece", ~Uint64{0}, 1}};
    for (const auto& budget : budgets) {
        SCOPED_TRACE(budget.name);
        platform::SoftwareFrame clean(320, 568), rehearsed(320, 568);
        ASSERT_TRUE(clean.ok() && rehearsed.ok());
        paintOver(clean, engine::kBlack);
        paintOver(rehearsed, engine::kBlack);
        platform::FrameRenderer& renderer = rehearsed.frameRenderer();
        std::size_t next = 0, pieces = 0, settled = 0;
        do {
            next = renderer.drawPiece(list, visible, next, budget.deadline, [&] { ++settled; });
            ++pieces;
        } while (next < list.quads().size() && pieces <= list.quads().size());
        EXPECT_EQ(next, list.quads().size());
        EXPECT_EQ(pieces, budget.expectedPieces);
        // Once at the end of each piece, and after each quad that drew in a new way.
        EXPECT_GE(settled, pieces);
        EXPECT_LE(settled, pieces + std::min<std::size_t>(drawable, 4));
        const std::size_t texturesBefore = renderer.cachedTextureCount();
        clean.draw(list, visible);
        rehearsed.draw(list, visible);
        EXPECT_EQ(renderer.cachedTextureCount(), texturesBefore) << "the shown picture had to make a texture";
        EXPECT_TRUE(pixelsOf(rehearsed) == pixelsOf(clean)) << "the pieces show in the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(FirstQuads, RehearsalTest, ::testing::ValuesIn(clearCases()), pascalCaseName);

TEST_F(SoftwareFrameTest, ALabelWhoseTextChangesIsDrawnWithItsNewText) {
    auto scene = engine::Scene::make();
    auto label = engine::TextLabel::make("1", kFont, 60.0f);
    label->setPosition(320.0f, 568.0f);
    engine::TextLabel* raw = scene->add(std::move(label));
    show(std::move(scene));

    platform::SoftwareFrame cached(640, 1136);
    cached.drawDirector(engine::director());
    raw->setText("8 0 8 0");
    cached.drawDirector(engine::director());

    platform::SoftwareFrame fresh(640, 1136);
    fresh.drawDirector(engine::director());
    int differing = 0;
    for (int y = 500; y < 640; ++y)
        for (int x = 150; x < 490; ++x) {
            SDL_Color a = cached.pixel(x, y), b = fresh.pixel(x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(differing, 0);
    // And the new text really is on screen: something bright near its right end.
    engine::Rect box = raw->boundingBox();
    int bright = 0;
    for (int x = int(box.maxX()) - 30; x < int(box.maxX()); ++x)
        for (int y = 1136 - int(box.maxY()); y < 1136 - int(box.minY()); ++y) bright += cached.pixel(x, y).r > 128;
    EXPECT_GT(bright, 0);
}

// A picture read from a file lets its pixels go once its texture is made; a frame that
// needs them again (another renderer, or one whose textures were lost) reads the file
// again and draws the same picture, or nothing, with one log line, when the file no
// longer holds that picture.
TEST_F(SoftwareFrameTest, APictureWhosePixelsWereLetGoIsReadAgainFromItsFile) {
    struct Case {
        const char* name;
        void (*changeFile)(const std::filesystem::path& file);
        bool drawnAgain;
    };
    const Case cases[] = {
        {"the file as it was", [](const std::filesystem::path&) {}, true},
        {"the file gone", [](const std::filesystem::path& file) { std::filesystem::remove(file); }, false},
        {"a picture of another size under its name",
         [](const std::filesystem::path& file) {
             SDL_Surface* other = SDL_CreateRGBSurfaceWithFormat(0, 30, 30, 32, SDL_PIXELFORMAT_RGBA32);
             SDL_FillRect(other, nullptr, SDL_MapRGBA(other->format, 9, 9, 9, 255));
             IMG_SavePNG(other, file.string().c_str());
             SDL_FreeSurface(other);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own copy of the picture, so the image cache reads each afresh.
        const std::string file = std::string("copy-") + std::to_string(&c - cases) + ".png";
        std::filesystem::copy_file(dir() / kQuartersPicture, dir() / file);
        engine::ImageNode* picture = addTurnedPicture(file.c_str());
        ASSERT_NE(picture->bitmap(), nullptr);
        ASSERT_TRUE(picture->bitmap()->holdsPixels());

        platform::SoftwareFrame first(640, 1136);
        first.drawDirector(engine::director());
        EXPECT_FALSE(picture->bitmap()->holdsPixels()) << "the texture holds the picture now";

        c.changeFile(dir() / file);
        engine::clearLog();
        platform::SoftwareFrame second(640, 1136);
        second.drawDirector(engine::director());
        platform::SoftwareFrame background(640, 1136);
        picture->setVisible(false);
        background.drawDirector(engine::director());
        picture->setVisible(true);

        int differingFromFirst = 0, differingFromBackground = 0;
        for (int y = 0; y < 1136; y += 2)
            for (int x = 0; x < 640; x += 2) {
                SDL_Color a = first.pixel(x, y), b = second.pixel(x, y), empty = background.pixel(x, y);
                differingFromFirst += a.r != b.r || a.g != b.g || a.b != b.b;
                differingFromBackground += b.r != empty.r || b.g != empty.g || b.b != empty.b;
            }
        if (c.drawnAgain) {
            EXPECT_EQ(differingFromFirst, 0);
            EXPECT_TRUE(engine::logLines().empty());
        } else {
            EXPECT_EQ(differingFromBackground, 0) << "nothing of another picture is drawn";
            int told = 0;
            for (const auto& line : engine::logLines()) told += line.text.find(file) != std::string::npos;
            EXPECT_EQ(told, 1);
            // Asked again, it is not read again nor reported again.
            platform::SoftwareFrame third(640, 1136);
            third.drawDirector(engine::director());
            EXPECT_EQ(engine::logLines().size(), 1u);
        }
    }
}

TEST_F(SoftwareFrameTest, ScreenshotIsAReadablePngOfTheFrame) {
    addTurnedPicture();
    platform::SoftwareFrame frame(640, 1136);
    frame.drawDirector(engine::director());
    std::string file = (dir() / "shot.png").string();
    ASSERT_TRUE(frame.savePng(file));
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->w, 640);
    EXPECT_EQ(loaded->h, 1136);
    SDL_FreeSurface(loaded);
    EXPECT_FALSE(frame.savePng((dir() / "no-such-folder" / "shot.png").string()));
}

}  // namespace
}  // namespace platformtest
