// Node kinds with content: images from the resource folder, text labels and particle
// bursts, including the cases the game meets when a file is missing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineFixture.h"

namespace enginetest {
namespace {
using engine::Size;

class Content : public EngineTest {
protected:
    // Looks only at lines tagged "engine" and counts lines, not occurrences, so the tests can tell
    // one report from two.
    int logLinesMentioning(const std::string& word) const {
        int count = 0;
        for (const auto& line : engine::logLines())
            if (line.tag == "engine" && line.text.find(word) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(Content, AnImageTakesItsPixelSizeAndAMissingOneIsReportedOnce) {
    auto image = engine::ImageNode::make("square40x20.png");
    EXPECT_EQ(image->contentSize(), (Size{40, 20}));
    EXPECT_EQ(image->anchor(), (engine::Point{0.5f, 0.5f}));
    ASSERT_NE(image->bitmap(), nullptr);
    EXPECT_EQ(image->bitmap()->surface()->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    // The same pointer, not just equal pixels: a second node for the same file shares the bitmap
    // already loaded.
    EXPECT_EQ(engine::ImageNode::make("square40x20.png")->bitmap(), image->bitmap());

    auto missing = engine::ImageNode::make("Nowhere01.png");
    auto missingAgain = engine::ImageNode::make("Nowhere01.png");
    EXPECT_EQ(missing->contentSize(), (Size{0, 0}));
    EXPECT_EQ(missing->bitmap(), nullptr);
    // Two nodes asked for the file but only the first is reported, so a missing image used many
    // times does not flood the log.
    EXPECT_EQ(logLinesMentioning("Nowhere01.png"), 1);
    // A node without a bitmap adds no quad, so a missing image leaves a gap instead of breaking
    // the frame.
    engine::DrawList list;
    engine::buildDrawList(*missing, list);
    EXPECT_TRUE(list.quads().empty());
}

TEST_F(Content, ALabelMeasuresItsTextAndRedrawsAfterChanges) {
    if (!hasFont_) GTEST_SKIP() << "the game font has not been built";
    auto label = engine::TextLabel::make("8", "fonts/arial.ttf", 40);
    const Size one = label->contentSize();
    EXPECT_GT(one.width, 0.0f);
    EXPECT_GT(one.height, 0.0f);
    const engine::Bitmap* pixels = label->bitmap();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width(), static_cast<int>(one.width));
    const auto firstVersion = pixels->version();

    // The changes pile up on one label, each compared with the width just before it. A colour
    // change must keep the size and still produce new pixels, which is why the version is checked
    // apart from the width.
    const struct {
        const char* name;
        void (*change)(engine::TextLabel&);
        bool wider;
    } changes[] = {
        {"longer text", [](engine::TextLabel& l) { l.setText("1,024"); }, true},
        {"an outline", [](engine::TextLabel& l) { l.setOutline(engine::kBlack, 3); }, true},
        {"a new colour", [](engine::TextLabel& l) { l.setColor({255, 0, 0}); }, false},
    };
    auto version = firstVersion;
    for (const auto& c : changes) {
        const float before = label->contentSize().width;
        c.change(*label);
        if (c.wider) {
            EXPECT_GT(label->contentSize().width, before) << c.name;
        } else {
            EXPECT_EQ(label->contentSize().width, before) << c.name;
        }
        // Asking for the bitmap is what draws pending changes, so the version is read only after
        // this call.
        ASSERT_NE(label->bitmap(), nullptr) << c.name;
        EXPECT_GT(label->bitmap()->version(), version) << c.name;
        EXPECT_EQ(label->bitmap()->width(), static_cast<int>(label->contentSize().width)) << c.name;
        version = label->bitmap()->version();
    }

    // Empty text has no width and no pixels but keeps a line's height, unlike a label whose font
    // is missing, which measures 0 by 0.
    label->setText("");
    EXPECT_EQ(label->contentSize().width, 0.0f);
    EXPECT_GT(label->contentSize().height, 0.0f);
    EXPECT_EQ(label->bitmap(), nullptr);
}

// Outlined and plain labels of one font and size, made in turns as a merge's score
// pop-up and the block numbers are: each kind keeps its own size and pixels.
TEST_F(Content, PlainAndOutlinedLabelsOfOneFontDoNotChangeEachOther) {
    if (!hasFont_) GTEST_SKIP() << "the game font has not been built";
    // Copies the raw bytes, pitch times height, so that two labels can be compared whole even when
    // they do not share a surface.
    auto pixelsOf = [](const engine::TextLabel& label) {
        const SDL_Surface* s = label.bitmap()->surface();
        const auto* bytes = static_cast<const unsigned char*>(s->pixels);
        return std::string(bytes, bytes + s->pitch * s->h);
    };
    auto plain = engine::TextLabel::make("+128", "fonts/arial.ttf", 32);
    auto outlined = engine::TextLabel::make("+128", "fonts/arial.ttf", 32);
    outlined->setOutline(engine::kBlack, 2);
    ASSERT_NE(plain->bitmap(), nullptr);
    ASSERT_NE(outlined->bitmap(), nullptr);
    EXPECT_GT(outlined->contentSize().width, plain->contentSize().width);
    EXPECT_GT(outlined->contentSize().height, plain->contentSize().height);

    // The second pair is made after an outlined label of the same font and size has been measured
    // and drawn. If the outline stayed set on a shared font, plainAgain would come out larger than
    // plain.
    auto plainAgain = engine::TextLabel::make("+128", "fonts/arial.ttf", 32);
    auto outlinedAgain = engine::TextLabel::make("+128", "fonts/arial.ttf", 32);
    outlinedAgain->setOutline(engine::kBlack, 2);
    EXPECT_EQ(plainAgain->contentSize(), plain->contentSize());
    EXPECT_EQ(outlinedAgain->contentSize(), outlined->contentSize());
    EXPECT_EQ(pixelsOf(*plainAgain), pixelsOf(*plain));
    EXPECT_EQ(pixelsOf(*outlinedAgain), pixelsOf(*outlined));

    outlinedAgain->setOutline(engine::kBlack, 0);  // the outline taken off again
    EXPECT_EQ(outlinedAgain->contentSize(), plain->contentSize());
    EXPECT_EQ(pixelsOf(*outlinedAgain), pixelsOf(*plain));
}

TEST_F(Content, ALabelWithoutItsFontIsEmptyAndReportedOnce) {
    auto label = engine::TextLabel::make("Score", "fonts/missing.ttf", 30);
    auto again = engine::TextLabel::make("Best", "fonts/missing.ttf", 30);
    // The second label differs in text and outline, yet the missing file is still reported only
    // once between the two.
    again->setOutline(engine::kBlack, 1);
    EXPECT_EQ(label->contentSize(), (Size{0, 0}));
    EXPECT_EQ(label->bitmap(), nullptr);
    EXPECT_EQ(logLinesMentioning("missing.ttf"), 1);
}

TEST_F(Content, AFontWarmedAheadDrawsItsLabelsAndAMissingOneIsReportedAgainByItsLabel) {
    if (!hasFont_) GTEST_SKIP() << "the game font has not been built";
    engine::warmFont("fonts/arial.ttf");
    auto label = engine::TextLabel::make("+128", "fonts/arial.ttf", 32);
    ASSERT_NE(label->bitmap(), nullptr);
    EXPECT_EQ(label->bitmap()->width(), static_cast<int>(label->contentSize().width));

    // Warming a missing font logs it once and does not silence the label that needs it later, so
    // the count goes from 1 to 2. Between labels alone, the report comes only once.
    engine::warmFont("fonts/missing.ttf");
    EXPECT_EQ(logLinesMentioning("missing.ttf"), 1);
    auto missing = engine::TextLabel::make("Score", "fonts/missing.ttf", 30);
    EXPECT_EQ(missing->bitmap(), nullptr);
    EXPECT_EQ(logLinesMentioning("missing.ttf"), 2);
}

// Where a label stands decides whether the next frame's texts rendered ahead include it.
struct LabelPlace {
    const char* name;
    // Runs after the label has been added to the layer and before anything is rendered ahead;
    // rendered tells whether that leaves the label with work for the next frame.
    std::function<void(engine::Node& layer, engine::TextLabel& label)> place;
    bool rendered;
};

class LabelsAhead : public Content, public ::testing::WithParamInterface<LabelPlace> {};

TEST_P(LabelsAhead, RendersOnlyWhatTheNextFrameDrawsAndChanged) {
    if (!hasFont_) GTEST_SKIP() << "the game font has not been built";
    auto& scene = runScene();
    auto* layer = scene.add(engine::Node::make());
    auto* label = layer->add(engine::TextLabel::make("64", "fonts/arial.ttf", 30));
    GetParam().place(*layer, *label);
    const bool drawn = label->visible() && layer->visible();
    // Up to 5 are asked for with only one label in the scene, so the result depends on the label's
    // state and not on the limit.
    EXPECT_EQ(engine::renderSomeLabels(engine::director(), 5), GetParam().rendered ? 1u : 0u);
    // What the frame leaves out still waits for the draw that shows it.
    EXPECT_EQ(label->pixelsPending(), !drawn);
    // A second call finds nothing: the label was either rendered just now, drawn before, or is
    // still hidden.
    EXPECT_EQ(engine::renderSomeLabels(engine::director(), 5), 0u);
}

// Empty text counts as rendered because its change has to be dealt with, though it leaves no
// bitmap. Calling bitmap() stands in for an earlier draw: it clears the pending state, and a later
// setText brings it back.
const LabelPlace kLabelPlaces[] = {
    {"Shown", [](engine::Node&, engine::TextLabel&) {}, true},
    {"EmptyText", [](engine::Node&, engine::TextLabel& l) { l.setText(""); }, true},
    {"ChangedAfterItsLastDraw",
     [](engine::Node&, engine::TextLabel& l) {
         l.bitmap();
         l.setText("128");
     },
     true},
    {"AlreadyDrawn", [](engine::Node&, engine::TextLabel& l) { l.bitmap(); }, false},
    {"Hidden", [](engine::Node&, engine::TextLabel& l) { l.setVisible(false); }, false},
    {"UnderAHiddenLayer", [](engine::Node& layer, engine::TextLabel&) { layer.setVisible(false); }, false},
};

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, so entries in the table must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Content, LabelsAhead, ::testing::ValuesIn(kLabelPlaces),
                         [](const ::testing::TestParamInfo<LabelPlace>& info) { return std::string(info.param.name); });

TEST_F(Content, LabelsRenderedAheadComeAsManyAtATimeAsAskedAndDrawTheSameFrame) {
    if (!hasFont_) GTEST_SKIP() << "the game font has not been built";
    auto& scene = runScene();
    for (const char* text : {"2", "BEST SCORE", "1,024"}) scene.add(engine::TextLabel::make(text, "fonts/arial.ttf", 30));
    // Three labels at two a call take 2, then 1, then 0: the limit caps each call and the rest
    // wait for the next.
    EXPECT_EQ(engine::renderSomeLabels(engine::director(), 2), 2u);
    EXPECT_EQ(engine::renderSomeLabels(engine::director(), 2), 1u);
    EXPECT_EQ(engine::renderSomeLabels(engine::director(), 2), 0u);

    engine::DrawList list;
    engine::buildFrame(engine::director(), list);
    ASSERT_EQ(list.quads().size(), 3u);
    for (const auto& quad : list.quads()) EXPECT_NE(quad.bitmap, nullptr);
}

TEST_F(Content, ABurstSparksWithoutTouchingTheGamesRandomNumbersAndRemovesItself) {
    auto& scene = runScene();
    // This generator is separate from the game's own. Its first number can match randomSource() at
    // the end only if the burst drew nothing from the shared source, which would otherwise change
    // the course of a game.
    engine::Random reference(1);
    engine::ParticleBurstConfig config;
    config.texture = "square40x20.png";
    config.particleCount = 12;
    config.emitDuration = 0.1f;
    auto* burst = scene.add(engine::ParticleBurst::make(config));
    // The burst removes itself, so its pointer cannot be asked whether it is gone. A watched child
    // is freed together with it and sets the flag.
    bool& gone = newFlag();
    auto* watch = burst->add(WatchedNode::make(&gone));
    (void)watch;

    // Six frames are the 0.1 s of emission, so the burst is at work: one quad for each live
    // particle, and it counts among the finite actions.
    frames(6);
    ASSERT_FALSE(gone);
    EXPECT_EQ(burst->config().particleCount, 12);
    engine::DrawList list;
    engine::buildDrawList(scene, list);
    EXPECT_EQ(list.quads().size(), burst->particles().size());
    EXPECT_GT(engine::director().actions().finiteCount(), 0u);

    engine::director().advance(1.0f);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(scene.children().empty());
    EXPECT_EQ(engine::director().actions().totalCount(), 0u);
    EXPECT_EQ(engine::randomSource().next(), reference.next());
}

TEST_F(Content, EveryParticleIsOutWithinTheEmitTime) {
    engine::ParticleBurstConfig config;
    config.particleCount = 30;
    config.emitDuration = 0.1f;
    config.life = 5.0f;
    config.lifeVariance = 0.0f;
    // The burst has no parent here and must stay readable after its end. A long life without
    // variance also keeps early particles from dying before the last is out.
    config.removeWhenFinished = false;
    auto burst = engine::ParticleBurst::make(config);
    // 30 particles in 0.1 s are 5 a frame over six frames. Six float steps of 1/60 need not add up
    // to exactly 0.1, so the full count must not hang on a rounding error.
    for (int i = 0; i < 6; ++i) burst->update(1.0f / 60.0f);
    EXPECT_EQ(burst->particles().size(), 30u);
    burst->update(5.0f);
    EXPECT_TRUE(burst->finished());
    EXPECT_TRUE(burst->particles().empty());
}

}  // namespace
}  // namespace enginetest
