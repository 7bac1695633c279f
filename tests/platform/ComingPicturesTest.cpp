// A scene change's fade makes the new scene's textures while the old scene is still on
// screen, one a frame, so that the first frame of the new scene has little left to make.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "platform/SoftwareFrame.h"
#include "support/TestNames.h"

namespace platformtest {
namespace {

// Checks how the textures of a new scene are spread over a fade. A case draws the old scene once
// to fill the texture cache, starts the fade, then draws and steps a 60th of a second in turn
// while the old scene is showing. The number of those frames decides how many textures the first
// frame of the new scene may still make.
struct ComingCase {
    const char* name;
    std::vector<const char*> oldPictures;
    std::vector<const char*> newPictures;
    float fadeSeconds;
};

void PrintTo(const ComingCase& c, std::ostream* out) { *out << c.name; }

const ComingCase kComingCases[] = {
    {"three new pictures over a long fade", {kWhitePicture}, {kQuartersPicture, kMarkedPicture, kWhitePicture}, 0.6f},
    {"a fade too short for all of them", {kWhitePicture}, {kQuartersPicture, kMarkedPicture}, 2.0f / 60.0f},
    {"only pictures the old scene shows too", {kWhitePicture, kQuartersPicture}, {kQuartersPicture}, 0.6f},
};

std::unique_ptr<engine::Scene> sceneOf(const std::vector<const char*>& files) {
    auto scene = engine::Scene::make();
    float y = 200.0f;
    for (const char* file : files) {
        auto picture = engine::ImageNode::make(file);
        picture->setPosition(320.0f, y);
        y += 100.0f;
        scene->add(std::move(picture));
    }
    return scene;
}

class ComingPicturesTest : public PlatformTest, public ::testing::WithParamInterface<ComingCase> {};

TEST_P(ComingPicturesTest, TheNewScenesFirstFrameMakesOnlyWhatTheFadeHadNoFrameFor) {
    const ComingCase& c = GetParam();
    show(sceneOf(c.oldPictures));
    platform::SoftwareFrame frame(640, 1136);
    ASSERT_TRUE(frame.ok());
    frame.drawDirector(engine::director());
    // Counted after the first draw, so the old scene's textures are already in the number and
    // later growth comes from the fade.
    const std::size_t oldTextures = frame.frameRenderer().cachedTextureCount();

    engine::director().replaceScene(sceneOf(c.newPictures), c.fadeSeconds);
    std::size_t needed = 0;
    // The std::string makes the search compare file names by their text, not by pointer. In the
    // first case the white picture is already shown, so two of the three are needed.
    for (const char* file : c.newPictures)
        needed += std::find(c.oldPictures.begin(), c.oldPictures.end(), std::string(file)) == c.oldPictures.end();
    int oldFrames = 0;
    // The limit of 600 ends the loop even if the old scene never goes away.
    for (; oldFrames < 600 && engine::director().showingOutgoing(); ++oldFrames) {
        frame.drawDirector(engine::director());
        // One new texture a frame, until every new picture has one.
        EXPECT_EQ(frame.frameRenderer().cachedTextureCount(),
                  oldTextures + std::min<std::size_t>(needed, static_cast<std::size_t>(oldFrames) + 1))
            << "after old frame " << oldFrames;
        engine::director().step(1.0f / 60.0f);
    }
    ASSERT_GT(oldFrames, 0);
    const std::size_t before = frame.frameRenderer().cachedTextureCount();
    frame.drawDirector(engine::director());
    const std::size_t madeByTheFirstNewFrame = frame.frameRenderer().cachedTextureCount() - before;
    // With 2 needed and 1 old frame, 2 - 1 = 1 is left to make; with 2 or more old frames nothing
    // is left.
    EXPECT_EQ(madeByTheFirstNewFrame, needed - std::min<std::size_t>(needed, static_cast<std::size_t>(oldFrames)));
}

INSTANTIATE_TEST_SUITE_P(Fades, ComingPicturesTest, ::testing::ValuesIn(kComingCases),
                         [](const ::testing::TestParamInfo<ComingCase>& info) { return caseName(info.param.name); });

}  // namespace
}  // namespace platformtest
