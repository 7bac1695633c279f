// The two faces of the ranking screen, the board's look, the home button and back.
#include <algorithm>
#include <string>
#include <vector>

#include "RankingFixture.h"
#include "title/FirstScene.h"

namespace {

using RankingScreen = RankingFixture;

// Every label of the layer showing exactly `text`.
std::vector<engine::TextLabel*> labelsShowing(engine::Node& layer, const std::string& text) {
    // Looks only at the layer's direct children; the cast gives null for those that are not
    // labels. The layer keeps ownership, so the pointers last only as long as its children do.
    std::vector<engine::TextLabel*> out;
    for (const auto& child : layer.children())
        if (auto* label = dynamic_cast<engine::TextLabel*>(child.get()); label && label->text() == text)
            out.push_back(label);
    return out;
}

// The faint strips behind the twenty rows, top row first.
std::vector<engine::Node*> rowStrips(engine::Node& layer) {
    // The strips have no name to go by, so they are known by being images with this exact
    // horizontal scale. If the layer draws them at another scale, this has to change with it.
    std::vector<engine::Node*> strips;
    for (const auto& child : layer.children())
        if (std::string(child->kind()) == "image" && child->scaleX() == 4.9f) strips.push_back(child.get());
    // Heights grow upwards, so the largest y is the top row and comes first.
    std::sort(strips.begin(), strips.end(),
              [](engine::Node* a, engine::Node* b) { return a->position().y > b->position().y; });
    return strips;
}

TEST_F(RankingScreen, RegisteredPlayerSeesTheBoardUnderTheOverlayBeforeAnyReply) {
    rememberRegistration("kim", 12345);
    // Holding the reply freezes the screen as it is between opening and the first answer.
    server().hold(kInsertScript);
    RankingScene001* board = openRanking();
    ASSERT_NE(board, nullptr);

    EXPECT_EQ(labelsShowing(*board, "Global Ranking").size(), 1u);
    EXPECT_TRUE(loadingShown());
    EXPECT_EQ(labelsShowing(*board, "Loading...").size(), 1u);
    ASSERT_NE(board->boardPanel, nullptr);
    // The label arrays are used from index 1, so the index is the rank shown.
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(board->rankLabels[row]->text(), std::to_string(row));
        // The names stay invisible until a reply fills them in.
        EXPECT_EQ(board->nameLabels[row]->opacity(), 0);
        // Rows run downwards from the column heads, 31 units apart.
        if (row > 1) {
            EXPECT_FLOAT_EQ(board->rankLabels[row - 1]->position().y - board->rankLabels[row]->position().y, 31.0f);
        }
    }
    // Footer: own name and best score, as typed in the preferences.
    EXPECT_EQ(labelsShowing(*board, "kim").size(), 1u);
    EXPECT_EQ(labelsShowing(*board, "12345").size(), 1u);
    for (const char* head : {"NAME", "No.", "SCORE"}) EXPECT_EQ(labelsShowing(*board, head).size(), 1u) << head;
    // The marker lies at the height of the player's own score in the footer.
    EXPECT_EQ(board->myRowMarker->position().y, labelsShowing(*board, "12345")[0]->position().y);
    // No keyboard on this face.
    EXPECT_EQ(board->okButton, nullptr);
    EXPECT_EQ(board->keyCount, 0);
}

TEST_F(RankingScreen, PodiumRowsAreRedYellowGreenAndTheRestFaint) {
    rememberRegistration("kim", 1);
    server().hold(kInsertScript);
    RankingScene001* board = openRanking();
    const std::vector<engine::Node*> strips = rowStrips(*board);
    ASSERT_EQ(strips.size(), 20u);
    const engine::Color podium[] = {{255, 0, 0}, {255, 255, 0}, {76, 255, 0}};
    // Rows count from 1 but strips and podium colours from 0, hence the minus one: row 3 takes
    // podium colour 2, and row 4 is the first black one.
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const engine::Node* strip = strips[row - 1];
        EXPECT_EQ(strip->position().y, board->rankLabels[row]->position().y);
        EXPECT_EQ(strip->color(), row <= 3 ? podium[row - 1] : engine::kBlack);
        // Out of 255, 127 is about half and 51 is a fifth, so the podium stands out from the other
        // rows.
        EXPECT_EQ(strip->opacity(), row <= 3 ? 127 : 51);
    }
}

TEST_F(RankingScreen, UnregisteredPlayerSeesOnlyTheNameEntry) {
    // A best score is stored so that its absence from the screen below means something.
    rememberBestScore(900);
    RankingScene001* entry = openRanking();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->boardPanel, nullptr);
    EXPECT_TRUE(labelsShowing(*entry, "Global Ranking").empty());
    EXPECT_TRUE(labelsShowing(*entry, "NAME").empty());
    EXPECT_TRUE(labelsShowing(*entry, "900").empty());
    EXPECT_EQ(labelsShowing(*entry, "Please enter your username.").size(), 1u);
    EXPECT_EQ(labelsShowing(*entry, "4~12 characters").size(), 1u);
    EXPECT_EQ(entry->keyCount, 36);
    EXPECT_NE(entry->homeButton, nullptr);
    EXPECT_TRUE(loadingHidden());
    // A request sent by mistake would have gone out by the time the screen has settled, so the
    // empty list is checked only after that.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server().rankingRequests().empty());
    EXPECT_EQ(entry->lengthLabel->text(), "0");
    EXPECT_EQ(entry->lengthLabel->color(), kCountRed);
}

TEST_F(RankingScreen, OpensFromTheTitlesRankingButtonAndBackReturnsThere) {
    rememberRegistration("kim", 5);
    // The first line of the reply is a board row and the last is the player's own rank, which the
    // checks below read back as name 1 and rank 1.
    server().reply(kLoadScript, "kim 5\n1");
    launch();
    FirstScene* title = layerAs<FirstScene>();
    ASSERT_NE(title, nullptr);
    tap(title->stageButton[2]->position());
    ASSERT_TRUE(settle());
    // Checked first because the following lines read through this pointer.
    ASSERT_NE(ranking(), nullptr);
    EXPECT_EQ(ranking()->nameLabels[1]->text(), "kim");
    EXPECT_EQ(ranking()->myRankLabel->text(), "1");

    back();
    ASSERT_TRUE(settle());
    EXPECT_EQ(ranking(), nullptr);
    EXPECT_NE(layerAs<FirstScene>(), nullptr);
}

// Where a touch begins and where it ends, and whether that should leave the screen.
struct HomeCase {
    const char* label;
    bool beginsOnHome;
    bool endsOnHome;
    bool leaves;
};

class HomeButton : public RankingFixture, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeButton, LeavesOnlyForATapThatBeginsAndEndsOnIt) {
    const HomeCase& c = GetParam();
    RankingScene001* entry = openRanking();
    const engine::Point home = entry->homeButton->position();
    // A point in the middle, 30 units below the top edge, well away from the button.
    const engine::Point away{entry->contentSize().width / 2, entry->contentSize().height - 30};
    const engine::Point start = c.beginsOnHome ? home : away;
    const engine::Point end = c.endsOnHome ? home : away;
    down(start.x, start.y);
    // The button lights up only if the touch began on it; a finger that slides on later does not
    // press it.
    EXPECT_EQ(entry->homeButton->color(), c.beginsOnHome ? (engine::Color{204, 204, 204}) : (engine::Color{127, 127, 127}));
    move(end.x, end.y);
    up(end.x, end.y);
    EXPECT_EQ(logged("홈"), c.leaves);
    // Whatever the touch did, lifting the finger must leave the button grey and unpressed, or the
    // next touch would start from a stale press.
    EXPECT_EQ(entry->homeButton->color(), (engine::Color{127, 127, 127}));
    EXPECT_FALSE(entry->homePressed);
    ASSERT_TRUE(settle());
    EXPECT_EQ(ranking() == nullptr, c.leaves);
}

INSTANTIATE_TEST_SUITE_P(Presses, HomeButton,
                         ::testing::Values(HomeCase{"Tap", true, true, true},
                                           HomeCase{"SlidesOff", true, false, false},
                                           HomeCase{"SlidesOn", false, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

struct BackCase {
    const char* label;
    bool registered;
};

class BackKey : public RankingFixture, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackKey, ReturnsToTheTitleWithTheShortFade) {
    if (GetParam().registered) rememberRegistration("kim", 1);
    // With the reply held back, no answer from the server can change the screen during the fade.
    server().hold(kInsertScript);
    openRanking();
    back();
    EXPECT_TRUE(engine::director().transitioning());
    // The two waits bracket the fade's length: it still runs after 0.55 seconds and is over by
    // 0.65.
    wait(0.55f);
    EXPECT_TRUE(engine::director().transitioning());
    wait(0.1f);
    EXPECT_FALSE(engine::director().transitioning());
    // Looked at only after the fade, when the title has taken the ranking screen's place.
    EXPECT_EQ(ranking(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faces, BackKey, ::testing::Values(BackCase{"Board", true}, BackCase{"NameEntry", false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
