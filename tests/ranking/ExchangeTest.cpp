// The ranking screen talking to a scripted server: name check, score upload, list.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RankingFixture.h"
#include "engine/text_label.h"
#include "ranking/ReplyParsing.h"

namespace {

using Exchanges = RankingFixture;

// --- name check ---------------------------------------------------------------------

struct NameCheckCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold only ASCII letters, digits and underscores; GoogleTest rejects
    // other names.
    const char* label;
    const char* reply;
    bool registers;
    bool staysLocked;         // overlay up, keyboard ignores the player
    const char* messageBox;   // nullptr: none
};

// A reply that is neither "success" nor "fail" is a failed exchange, not a wait for ever.
constexpr const char* kUnreadableCheck = "The ranking server's answer could not be read. Please try again.";

class NameCheckReplies : public RankingFixture, public ::testing::WithParamInterface<NameCheckCase> {};

// Plays one reply to the name check from the typed name to the resulting scene. Both scripts are
// set up before the screen opens, and the list reply is there even for refused names, so a missing
// list request is the screen's decision and not the lack of an answer.
TEST_P(NameCheckReplies, DecideWhatTheNameEntryDoesNext) {
    const NameCheckCase& c = GetParam();
    rememberBestScore(640);
    server().reply(kNameCheckScript, c.reply);
    // A list reply holds one "name score" record per line and ends with a line that is the
    // player's own rank, here 1.
    server().reply(kLoadScript, "hero 640\n1");
    openRanking();
    typeName("hero");
    tapOk();
    ASSERT_TRUE(settle());

    auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    // The best score remembered above travels with the name, so the check already carries both
    // fields that the upload sends later.
    EXPECT_EQ(checks[0].body, "UserName=hero&UserScore=640");

    engine::Preferences saved(prefsFile());
    if (c.registers) {
        EXPECT_TRUE(logged("등록성공"));
        EXPECT_EQ(saved.getString(pref::kMyName), "hero");
        EXPECT_TRUE(saved.getBool(pref::kMyNameCheck));
        EXPECT_TRUE(SingleTon::getInstance()->myNameRegistered);
        // The fresh scene shows the board, uploads and loads.
        ASSERT_NE(ranking(), nullptr);
        EXPECT_NE(ranking()->boardPanel, nullptr);
        EXPECT_EQ(server().requestsTo(kInsertScript).size(), 1u);
        ASSERT_EQ(server().requestsTo(kLoadScript).size(), 1u);
        EXPECT_EQ(server().requestsTo(kLoadScript)[0].body, "UserName=hero&UserScore=640");
        EXPECT_EQ(ranking()->nameLabels[1]->text(), "hero");
        return;
    }

    // The name was kept with its key before the check went out; without the flag the
    // game reads it as unregistered.
    EXPECT_FALSE(saved.getBool(pref::kMyNameCheck));
    // Name and flag are stored apart: a refused name is still in the preferences, and only the
    // flag tells a registered player from one who merely typed a name. Code that reads the name
    // alone would take a refused one for registered.
    EXPECT_EQ(saved.getString(pref::kMyName), "hero");
    EXPECT_TRUE(server().requestsTo(kInsertScript).empty());
    EXPECT_TRUE(server().requestsTo(kLoadScript).empty());
    if (c.messageBox) {
        ASSERT_EQ(ui().messageBoxes().size(), 1u);
        EXPECT_EQ(ui().messageBoxes()[0].title, "Quarvo");
        EXPECT_EQ(ui().messageBoxes()[0].message, c.messageBox);
    } else {
        EXPECT_TRUE(ui().messageBoxes().empty());
    }

    EXPECT_EQ(ranking()->requestPending, c.staysLocked);
    EXPECT_EQ(loadingShown(), c.staysLocked);
    EXPECT_EQ(loadingHidden(), !c.staysLocked);
    // The typed name stays for editing; a locked entry ignores the keys.
    tapKey('x');
    // The extra key is a probe of the lock: an entry that listens turns "hero" into "herox", one
    // that is locked still reads "hero".
    EXPECT_EQ(typedName(), c.staysLocked ? "hero" : "herox");
}

// The last line alone decides, and it must match exactly. "checked\r\nok\nsuccess" ends in
// "success" and registers; "success\n" ends in an empty line and "success\r" keeps its carriage
// return, so both count as unreadable. For maintenance the word stands on the line before the
// last, and the last line is the text shown to the player.
INSTANTIATE_TEST_SUITE_P(
    Replies, NameCheckReplies,
    ::testing::Values(
        NameCheckCase{"Success", "success", true, false, nullptr},
        NameCheckCase{"SuccessAfterOtherLines", "checked\r\nok\nsuccess", true, false, nullptr},
        NameCheckCase{"SuccessThenNewline", "success\n", false, false, kUnreadableCheck},
        NameCheckCase{"SuccessWithCarriageReturn", "success\r", false, false, kUnreadableCheck},
        NameCheckCase{"Fail", "fail", false, false, "This name is not available."},
        NameCheckCase{"Maintenance", "SeverChecking\nBack at nine", false, false, "Back at nine"},
        NameCheckCase{"EmptyReply", "", false, false, kUnreadableCheck},
        NameCheckCase{"AProxysPage", "<html><body>502 Bad Gateway</body></html>", false, false, kUnreadableCheck},
        NameCheckCase{"RandomBytes", "\x8f\x01\xff\x00q", false, false, kUnreadableCheck}),
    [](const auto& info) { return std::string(info.param.label); });

// Holding the upload's reply keeps the new scene in its waiting state, so the fade and the overlay
// can be looked at while the exchange is still open.
TEST_F(Exchanges, AcceptedNameRebuildsTheRankingSceneWithTheLongFade) {
    server().reply(kNameCheckScript, "success");
    server().hold(kInsertScript);
    openRanking();
    RankingScene001* entry = ranking();
    typeName("hero");
    tapOk();
    // Waits for the name check's reply only; the held upload has none to give, so this test can't
    // wait for all exchanges to end.
    ASSERT_TRUE(awaitReplies(1));

    ASSERT_NE(ranking(), nullptr);
    // The old pointer is only compared, never followed, because the scene it named may be gone
    // once the new one takes over.
    EXPECT_NE(ranking(), entry);
    EXPECT_TRUE(engine::director().transitioning());
    // The two waits bracket the fade: still running after 0.65 s, over after 0.1 s more. A change
    // to the fade's length outside that window fails here.
    wait(0.65f);
    EXPECT_TRUE(engine::director().transitioning());
    wait(0.1f);
    EXPECT_FALSE(engine::director().transitioning());
    // Under the overlay, waiting for the upload's reply.
    EXPECT_NE(ranking()->boardPanel, nullptr);
    EXPECT_TRUE(loadingShown());
}

// --- score upload -------------------------------------------------------------------

struct UploadCase {
    const char* label;
    const char* reply;
    bool listRequested;
    // nullptr and "" differ: nullptr demands that no box appears, "" demands a box whose message
    // is empty, as in the case MaintenanceWithEmptyMessage.
    const char* messageBox;
};

class UploadReplies : public RankingFixture, public ::testing::WithParamInterface<UploadCase> {};

// A registered player's visit starts with the upload, with no typing. The reply to it works as a
// gate: a maintenance notice ends the visit with a message box, and other text, even none, lets
// the list request go out.
TEST_P(UploadReplies, DecideWhetherTheListIsLoaded) {
    const UploadCase& c = GetParam();
    rememberRegistration("kim", 2048);
    server().reply(kInsertScript, c.reply);
    server().reply(kLoadScript, "kim 2048\n1");
    openRanking();
    ASSERT_TRUE(settle());

    auto uploads = server().requestsTo(kInsertScript);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body, "UserName=kim&UserScore=2048");
    EXPECT_EQ(uploads[0].contentType, "application/x-www-form-urlencoded");

    EXPECT_EQ(server().requestsTo(kLoadScript).size(), c.listRequested ? 1u : 0u);
    EXPECT_EQ(logged("랭킹 로드"), c.listRequested);
    // An empty first row shows that the list was not merely requested late or ignored: the
    // scripted reply would have put "kim" there.
    EXPECT_EQ(ranking()->nameLabels[1]->text(), c.listRequested ? "kim" : "");
    EXPECT_TRUE(loadingHidden());
    if (c.messageBox) {
        ASSERT_EQ(ui().messageBoxes().size(), 1u);
        EXPECT_EQ(ui().messageBoxes()[0].title, "Quarvo");
        EXPECT_EQ(ui().messageBoxes()[0].message, c.messageBox);
        EXPECT_TRUE(logged("서버점검"));
    } else {
        EXPECT_TRUE(ui().messageBoxes().empty());
    }
}

// Maintenance is recognised by the word on the line before the last. "SeverChecking" alone is
// itself the last line, and in "SeverChecking\nnote\nok" the line before the last is "note", so
// both go on to the list. "SeverChecking\n" has an empty last line, which gives a box with an
// empty message.
INSTANTIATE_TEST_SUITE_P(
    Replies, UploadReplies,
    ::testing::Values(UploadCase{"Maintenance", "SeverChecking\nClosed for repairs", false, "Closed for repairs"},
                      UploadCase{"MaintenanceWithEmptyMessage", "SeverChecking\n", false, ""},
                      UploadCase{"MaintenanceWordWithoutNewline", "SeverChecking", true, nullptr},
                      UploadCase{"MaintenanceNotOnLastLine", "SeverChecking\nnote\nok", true, nullptr},
                      UploadCase{"Empty", "", true, nullptr},
                      UploadCase{"AnyText", "inserted 1 row", true, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// --- the list -------------------------------------------------------------------------

struct RankCase {
    const char* label;
    const char* rankText;
    int markerRow;  // 0: the marker stays beside the footer
};

class ListRank : public RankingFixture, public ::testing::WithParamInterface<RankCase> {};

// Sends three fixed records and varies only the rank line, so a difference between the cases comes
// from how the rank is read.
TEST_P(ListRank, FillsTheRowsAndPointsAtThePlayersRow) {
    const RankCase& c = GetParam();
    rememberRegistration("lee", 1024);
    server().reply(kLoadScript, std::string("kim 2048\nlee 1024\npark 512\n") + c.rankText);
    openRanking();
    RankingScene001* board = ranking();
    // Taken before settle(), while the list is still under way, because the reply may move the
    // marker. The later checks need this start position: x must stay as it was, and y must too
    // when the rank names no shown row.
    const engine::Point markerBefore = board->myRowMarker->position();
    ASSERT_TRUE(settle());

    const char* names[] = {"", "kim", "lee", "park"};
    const char* scores[] = {"", "2048", "1024", "512"};
    for (int row = 1; row <= 20; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Rows without a record become opaque as well, with empty text. That sets a loaded list
        // apart from a failed one, whose rows stay at opacity 0 in the failure tests below.
        EXPECT_EQ(board->nameLabels[row]->opacity(), 255);
        EXPECT_EQ(board->scoreLabels[row]->opacity(), 255);
        EXPECT_EQ(board->nameLabels[row]->text(), row <= 3 ? names[row] : "");
        EXPECT_EQ(board->scoreLabels[row]->text(), row <= 3 ? scores[row] : "");
    }
    // The footer shows the rank line just as it came, even when it is no usable number: "x2" is
    // displayed although the marker ignores it.
    EXPECT_EQ(board->myRankLabel->text(), c.rankText);
    EXPECT_TRUE(loadingHidden());

    const engine::Point marker = board->myRowMarker->position();
    EXPECT_EQ(marker.x, markerBefore.x);
    // Rank "20" puts the marker level with rankLabels[20]; rank "21" has markerRow 0, so the
    // marker keeps its earlier height.
    const float expectedY = c.markerRow > 0 ? board->rankLabels[c.markerRow]->position().y : markerBefore.y;
    EXPECT_EQ(marker.y, expectedY);
}

// Ranks 1 to 20 move the marker, and 0, 21 and negative numbers fall just outside. A leading tab
// and plus sign are accepted, so "\t+3" means row 3. The twenty nines exceed even a 64-bit integer
// and must not wrap round to a row that exists.
INSTANTIATE_TEST_SUITE_P(Ranks, ListRank,
                         ::testing::Values(RankCase{"Second", "2", 2}, RankCase{"First", "1", 1},
                                           RankCase{"Twentieth", "20", 20},
                                           RankCase{"LeadingBlankAndSign", "\t+3", 3},
                                           RankCase{"TwentyFirst", "21", 0}, RankCase{"Zero", "0", 0},
                                           RankCase{"Negative", "-3", 0}, RankCase{"Letter", "x2", 0},
                                           RankCase{"Empty", "", 0},
                                           RankCase{"Huge", "99999999999999999999", 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Exchanges, OverlongLinesAndTooManyRecordsAreCutNotOverrun) {
    rememberRegistration("kim", 5);
    std::string list = std::string(300, 'n') + " " + std::string(400, '7') + "\n";
    // Adds records 2 to 150, so with the overlong first one the list has 150. Each score is 1000 -
    // k, which ties a record to its place: p99 must come with 901.
    for (int k = 2; k <= 150; ++k) list += "p" + std::to_string(k) + " " + std::to_string(1000 - k) + "\n";
    list += "12";
    server().reply(kLoadScript, list);
    openRanking();
    ASSERT_TRUE(settle());

    RankingScene001* board = ranking();
    // No player has a 255-character name or score: both fields are dropped.
    EXPECT_EQ(board->rankNames[1], "");
    EXPECT_EQ(board->rankScores[1], "");
    EXPECT_EQ(board->nameLabels[1]->text(), "");
    // The second record sits at index 2, so the overlong first line was consumed whole. Had its
    // remainder been read as a further record, the names after it would have moved down.
    EXPECT_EQ(board->rankNames[2], "p2");
    EXPECT_EQ(board->nameLabels[20]->text(), "p20");
    EXPECT_EQ(board->rankNames[99], "p99");
    EXPECT_EQ(board->rankScores[99], "901");
    // Records past the table are ignored; the rank after them still counts.
    EXPECT_EQ(board->myRankLabel->text(), "12");
    EXPECT_EQ(board->myRowMarker->position().y, board->rankLabels[12]->position().y);
}

TEST_F(Exchanges, OverlongNameCheckLineKeepsItsFirstCharacters) {
    // Only the last line answers the check. At 256 characters it is one longer than the 255 that
    // the log line below expects, and the 300 characters before it must not run into it.
    server().reply(kNameCheckScript, std::string(300, 's') + "\n" + std::string(256, 'f'));
    openRanking();
    typeName("hero");
    tapOk();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(logged(std::string(255, 'f')));
    EXPECT_FALSE(ranking()->requestPending) << "no answer to the check: the player may try again";
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].message, kUnreadableCheck);
}

// --- list replies that are no player's names and scores ------------------------------

using Rows = std::vector<std::pair<std::string, std::string>>;

struct GarbledListCase {
    const char* label;
    // A std::string and not a plain pointer, since the random bodies contain NUL bytes that would
    // otherwise end the text early.
    std::string body;
    // Names and scores shown from row 1 (the rest empty); none for bytes whose fields
    // are whatever they happen to be.
    std::optional<Rows> rows;
};

class GarbledLists : public RankingFixture, public ::testing::WithParamInterface<GarbledListCase> {};

// Whether `inner` lies inside `outer` (on screen, both in design units).
bool inside(const engine::Rect& inner, const engine::Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Transforms the node's own box, from its origin to its content size, by its world transform, so
// that nodes with different parents can be compared in one coordinate system.
engine::Rect onScreen(const engine::Node& node) {
    return engine::transformRect(node.worldTransform(),
                                 {0.0f, 0.0f, node.contentSize().width, node.contentSize().height});
}

// Two kinds of checks run here. The general ones (short names, digits only, labels within the
// panel) hold for whatever bytes arrive; the exact texts are compared only when the case lists its
// rows.
TEST_P(GarbledLists, ShowOnlyNamesAndScoresAndNothingOutsideTheBoard) {
    const GarbledListCase& c = GetParam();
    rememberRegistration("kim", 5);
    server().reply(kLoadScript, c.body);
    openRanking();
    ASSERT_TRUE(settle());
    RankingScene001* board = ranking();
    for (int row = 1; row <= RankingScene::kShownRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string& name = board->nameLabels[row]->text();
        const std::string& score = board->scoreLabels[row]->text();
        EXPECT_LE(name.size(), 12u);
        // An empty score passes too, because find_first_not_of finds nothing in it. That is
        // wanted: a dropped field is shown as empty text.
        EXPECT_EQ(score.find_first_not_of("0123456789"), std::string::npos) << score;
        if (!c.rows) continue;
        const std::size_t k = static_cast<std::size_t>(row - 1);
        // Screen rows count from 1 and the expected rows from 0. With two expected rows, screen
        // row 3 gives k = 2, which is past the end, so an empty name and score are expected.
        const auto expected = k < c.rows->size() ? (*c.rows)[k] : std::pair<std::string, std::string>{};
        EXPECT_EQ(name, expected.first);
        EXPECT_EQ(score, expected.second);
    }
    // Every label of the board and its footer stays on the panel's width.
    const engine::Rect panel = onScreen(*board->boardPanel);
    for (const auto& child : board->children()) {
        const auto* label = dynamic_cast<const engine::TextLabel*>(child.get());
        // Skips other nodes, empty labels and labels whose y lies beyond panel.y + panel.height.
        // The footer is kept on purpose, so only the horizontal edges are compared below.
        if (!label || label->text().empty() || label->position().y > panel.y + panel.height) continue;
        const engine::Rect box = onScreen(*label);
        EXPECT_GE(box.x, panel.x) << label->text();
        EXPECT_LE(box.x + box.width, panel.x + panel.width) << label->text();
    }
    for (int row = 1; row <= RankingScene::kShownRows; ++row)
        EXPECT_TRUE(inside(onScreen(*board->nameLabels[row]), panel)) << row;
}

const std::string kWideName = std::string(12, 'W');
// Repeatable noise: 131 is odd, so i * 131 + 7 modulo 256 meets each byte value once in 256 steps,
// NUL, blank and newline included. It starts with 7, 138, 13.
const std::string kBytes = [] {
    std::string bytes;
    for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) % 256));
    return bytes;
}();

// Fields are judged one by one: a bad name leaves its score standing ("" and "5"), and a bad score
// leaves its name ("lee" and ""). "3O" ends in a letter and "-4" has a sign, so neither is all
// digits. In RankOfRandomBytes a newline comes at index 129 (129 * 131 + 7 = 16906 = 66 * 256 +
// 10), so part of the noise reads as a further record, yet rows 2 and up must stay empty.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, GarbledLists,
    ::testing::Values(
        GarbledListCase{"Fine", "kim 2048\nlee 1024\n1", Rows{{"kim", "2048"}, {"lee", "1024"}}},
        GarbledListCase{"LongFields", std::string(255, 'n') + " 5\nlee " + std::string(255, '9') + "\n3",
                        Rows{{"", "5"}, {"lee", ""}}},
        GarbledListCase{"OtherCharacters", "k\xc3\xa9m 10\na<b> 20\nok 3O\nfine -4\n2",
                        Rows{{"", "10"}, {"", "20"}, {"ok", ""}, {"fine", ""}}},
        GarbledListCase{"WidestKeyboardName", kWideName + " 2147483647\n" + std::string(255, '1'),
                        Rows{{kWideName, "2147483647"}}},
        GarbledListCase{"RandomBytes", kBytes, std::nullopt},
        GarbledListCase{"RankOfRandomBytes", "kim 7\n" + kBytes.substr(0, 255), Rows{{"kim", "7"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- replies far longer than a line --------------------------------------------------

// The longest text of any label in the running scene.
std::size_t longestLabel(const engine::Node& node) {
    // Walks the node tree depth first and counts bytes, not characters. Nodes that are no labels
    // add 0 themselves, but their children are still searched.
    std::size_t longest = 0;
    if (const auto* label = dynamic_cast<const engine::TextLabel*>(&node)) longest = label->text().size();
    for (const auto& child : node.children()) longest = std::max(longest, longestLabel(*child));
    return longest;
}

struct HugeReplyCase {
    const char* label;
    const char* script;  // which exchange sends it
    std::string body;
};

class HugeReplies : public RankingFixture, public ::testing::WithParamInterface<HugeReplyCase> {};

const std::string kHuge(15u << 20, 'w');  // under the client's own cap on a reply

// A registered player is used so that one visit passes through both the upload and the list, and
// the case picks which of the two replies is huge.
TEST_P(HugeReplies, ReachNoLabelOrMessageBoxLongerThanALine) {
    const HugeReplyCase& c = GetParam();
    rememberRegistration("kim", 5);
    server().reply(c.script, c.body);
    openRanking();
    ASSERT_TRUE(settle());
    // The last exchange is the one with the huge body: the list request, or the upload when
    // maintenance stops the visit there. Comparing sizes proves that the text was shortened by the
    // screen; a reply cut or refused on the way would make the checks below meaningless.
    ASSERT_EQ(rankingExchanges().back().response.body.size(), c.body.size()) << "the reply came whole";
    EXPECT_LE(longestLabel(*engine::director().runningScene()), rankreply::kMaxReplyLine);
    for (const auto& box : ui().messageBoxes()) EXPECT_LE(box.message.size(), rankreply::kMaxReplyLine);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, HugeReplies,
    ::testing::Values(HugeReplyCase{"ListName", kLoadScript, kHuge + " 5\n1"},
                      HugeReplyCase{"ListScore", kLoadScript, "kim " + kHuge + "\n1"},
                      HugeReplyCase{"ListRank", kLoadScript, "kim 5\n" + kHuge},
                      HugeReplyCase{"Maintenance", kInsertScript, "SeverChecking\n" + kHuge}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Exchanges, AHugeErrorTextIsShownAsOneLineAtMost) {
    // The client's error can quote the server (a status line's reason, say), so it is
    // as much outside text as a reply body.
    rememberRegistration("kim", 5);
    openRanking();
    ASSERT_TRUE(settle());
    using Handler = void (RankingScene::*)(engine::HttpClient*, engine::HttpResponse*);
    // Calls the three completion handlers directly with a made-up failed response, since a
    // scripted server can't easily produce such an error text. The member pointers must be public
    // and share one signature for this table.
    for (Handler handler : {&RankingScene::NameCheck_onHttpRequestCompleted,
                            &RankingScene::Insert_onHttpRequestCompleted,
                            &RankingScene::Load_onHttpRequestCompleted}) {
        // Boxes pile up over the loop, so each handler is measured against the count before it and
        // must add exactly one.
        const std::size_t shown = ui().messageBoxes().size();
        engine::HttpResponse failed;
        failed.responseCode = 502;
        failed.errorText = "HTTP 502 " + kHuge;
        (ranking()->*handler)(nullptr, &failed);
        ASSERT_EQ(ui().messageBoxes().size(), shown + 1);
        EXPECT_EQ(ui().messageBoxes().back().message, failed.errorText.substr(0, rankreply::kMaxReplyLine));
    }
}

// --- what goes into the request -------------------------------------------------------

struct SavedNameCase {
    const char* label;
    const char* savedName;
    const char* body;
};

class SavedNameInBody : public RankingFixture, public ::testing::WithParamInterface<SavedNameCase> {};

// The same body is expected of both requests, the upload and the list. The count after the loop is
// needed as well: with no requests at all the loop would check nothing and pass.
TEST_P(SavedNameInBody, CannotAddOrChangeAFormField) {
    const SavedNameCase& c = GetParam();
    rememberRegistration(c.savedName, 77);
    openRanking();
    ASSERT_TRUE(settle());
    for (const auto& request : server().rankingRequests()) EXPECT_EQ(request.body, c.body) << request.path;
    EXPECT_EQ(server().rankingRequests().size(), 2u);
}

// Characters that separate or encode form fields are percent-encoded: "&" becomes %26 and "="
// becomes %3D, so the name stays one value. The percent sign is encoded too, which turns "%41"
// into "%2541"; otherwise a form decoder would read it as "A". The Hangul syllable is three UTF-8
// bytes, each encoded on its own.
INSTANTIATE_TEST_SUITE_P(
    Names, SavedNameInBody,
    ::testing::Values(SavedNameCase{"KeyboardCharacters", "Az09!@#$^*~-[]", "UserName=Az09!@#$^*~-[]&UserScore=77"},
                      SavedNameCase{"FieldSeparators", "a&UserScore=9", "UserName=a%26UserScore%3D9&UserScore=77"},
                      SavedNameCase{"BlankPlusPercent", "a b+c%41", "UserName=a%20b%2Bc%2541&UserScore=77"},
                      SavedNameCase{"Newline", "x\r\ny", "UserName=x%0D%0Ay&UserScore=77"},
                      SavedNameCase{"Hangul", "\xED\x95\x9C", "UserName=%ED%95%9C&UserScore=77"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Exchanges, ASavedNameWithControlBytesCannotForgeALogLine) {
    // The name carries an escape byte and a newline followed by text that looks like a log line.
    // The log must show both as visible escapes, such as the four characters \x1b, so the name
    // stays within its own line.
    rememberRegistration("kim\x1b[2J\n[engine] preferences reset", 5);
    openRanking();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(logged("유저이름: kim\\x1b[2J\\n[engine] preferences reset"));
    // The cast matters: where char is signed, the bytes of the Hangul log texts are negative and
    // would count as less than 0x20.
    for (const auto& line : engine::logLines())
        for (char byte : line.text) EXPECT_FALSE(static_cast<unsigned char>(byte) < 0x20) << line.text;
    EXPECT_TRUE(logged("이름저장")) << "the game's own lines are unchanged";
}

TEST_F(Exchanges, TypedNameGoesIntoTheNameCheckByteForByte) {
    // A negative best score is sent as it is, sign included, so the request doesn't clamp it to 0.
    rememberBestScore(-5);
    openRanking();
    typeName("aZ9!@#$^*~-[");
    // Checked before OK is tapped, so a key that types the wrong character is told apart from a
    // fault in building the request.
    EXPECT_EQ(typedName(), "aZ9!@#$^*~-[");
    tapOk();
    ASSERT_TRUE(settle());
    auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].body, "UserName=aZ9!@#$^*~-[&UserScore=-5");
}

// --- failures and late replies --------------------------------------------------------

// A failed exchange as the player meets it: a registered player's visit uploads at once,
// anyone else types a name and taps OK; the failure then shows as one message box with the
// client's error, logs it, and leaves the screen unlocked.
class FailedExchange : public RankingFixture {
protected:
    // Returns with the exchange still under way; the caller must call settle() before it looks for
    // the failure.
    void visit(bool registered) {
        if (registered) rememberRegistration("kim", 3);
        openRanking();
        if (!registered) {
            typeName("hero");
            tapOk();
        }
    }
    // Fatal inside: call through ASSERT_NO_FATAL_FAILURE.
    void expectFailureShown(const std::string& error, const char* failureLine) {
        // Stops here if there is no box, because the next two lines read entry 0.
        ASSERT_EQ(ui().messageBoxes().size(), 1u);
        EXPECT_EQ(ui().messageBoxes()[0].title, "Quarvo");
        EXPECT_EQ(ui().messageBoxes()[0].message, error);
        EXPECT_TRUE(logged(failureLine));
        EXPECT_TRUE(logged("error buffer: " + error));
        EXPECT_TRUE(loadingHidden());
        EXPECT_FALSE(ranking()->requestPending);
    }
};

struct RefusedCase {
    const char* label;
    bool registered;
    const char* failureLine;
};

class RefusedConnection : public FailedExchange, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedConnection, ShowsTheClientsErrorAndHidesTheOverlay) {
    const RefusedCase& c = GetParam();
    {
        // A port that was just free and has nobody listening now.
        ScriptedRankingServer gone;
        // The address is taken while the server lives. Leaving the block ends the server, and
        // visit() sends its first request only after that.
        gameSettings().rankingBaseUrl = gone.baseUrl();
    }
    visit(c.registered);
    ASSERT_TRUE(settle());

    const auto& history = rankingExchanges();
    ASSERT_EQ(history.size(), 1u);
    // The client's wording isn't fixed in the test: the text recorded with the exchange is
    // required to be non-empty and then to appear unchanged in the box and the log.
    const std::string& error = history[0].response.errorText;
    EXPECT_FALSE(error.empty());
    ASSERT_NO_FATAL_FAILURE(expectFailureShown(error, c.failureLine));
    if (!c.registered) {
        // The player may try again.
        tapOk();
        ASSERT_TRUE(settle());
        // The second box proves that OK sent a new check; had the entry stayed locked after the
        // failure, the count would still be 1.
        EXPECT_EQ(ui().messageBoxes().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, RefusedConnection,
                         ::testing::Values(RefusedCase{"Upload", true, "response failed_insert"},
                                           RefusedCase{"NameCheck", false, "response failed_namecheck"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Another web service on the ranking's port answers with its own error page: the game
// reports the status and who sent it, and none of the page reaches the board.
struct ErrorPageCase {
    const char* label;
    const char* script;   // the one script that answers with the error page
    bool registered;
    // A failed upload ends the visit after 1 request, since the list is never asked for. A failed
    // list makes it 2, because the upload before it went through.
    std::size_t requests;  // sent before the failure ends the visit
    const char* failureLine;
};

class ErrorPageReplies : public FailedExchange, public ::testing::WithParamInterface<ErrorPageCase> {};

TEST_P(ErrorPageReplies, AreFailuresNamingTheStatus) {
    const ErrorPageCase& c = GetParam();
    const std::string page = "<!DOCTYPE HTML>\n<meta charset=utf-8>\n<title>Error 501</title>\nsuccess";
    server().reply(kNameCheckScript, "success");
    server().reply(kInsertScript, "ok");
    server().reply(kLoadScript, "kim 3\n1");
    // Comes after the three ordinary replies so that the error page is the last one set for its
    // script. In the other order the ordinary reply would take its place.
    server().reply(c.script, page);
    server().replyStatus(c.script, 501);
    visit(c.registered);
    ASSERT_TRUE(settle());

    // Cuts the scheme off the base URL, which leaves the host and port that the error names as the
    // sender.
    const std::string error = "HTTP 501 Not Implemented from " + server().baseUrl().substr(std::string("http://").size());
    EXPECT_EQ(rankingExchanges().size(), c.requests);
    ASSERT_NO_FATAL_FAILURE(expectFailureShown(error, c.failureLine));
    if (c.registered) {
        // Opacity 0 shows that the rows were never revealed, so the page was not taken for a list
        // with odd content.
        EXPECT_EQ(ranking()->nameLabels[1]->opacity(), 0);
        EXPECT_EQ(ranking()->nameLabels[1]->text(), "");
        EXPECT_EQ(ranking()->myRankLabel->text(), "");
    } else {
        // The page's last line reads "success", yet nothing is registered.
        EXPECT_FALSE(logged("등록성공"));
        EXPECT_FALSE(engine::Preferences(prefsFile()).getBool(pref::kMyNameCheck));
        EXPECT_EQ(typedName(), "hero");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ErrorPageReplies,
    ::testing::Values(ErrorPageCase{"NameCheck", kNameCheckScript, false, 1, "response failed_namecheck"},
                      ErrorPageCase{"Upload", kInsertScript, true, 1, "response failed_insert"},
                      ErrorPageCase{"List", kLoadScript, true, 2, "response failed_load"}),
    [](const auto& info) { return std::string(info.param.label); });

// The upload succeeds and only the list reply breaks, so the history holds two exchanges and the
// error belongs to entry 1.
TEST_F(Exchanges, BrokenListReplyShowsTheErrorAndLeavesTheRowsEmpty) {
    rememberRegistration("kim", 3);
    server().breakReplies(kLoadScript);
    openRanking();
    ASSERT_TRUE(settle());

    const auto& history = rankingExchanges();
    ASSERT_EQ(history.size(), 2u);
    const std::string& error = history[1].response.errorText;
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].message, error);
    EXPECT_TRUE(logged("response failed_load"));
    EXPECT_TRUE(loadingHidden());
    EXPECT_EQ(ranking()->nameLabels[1]->opacity(), 0);
    EXPECT_EQ(ranking()->myRankLabel->text(), "");
}

TEST_F(Exchanges, ReplyAfterThePlayerLeftTouchesNothing) {
    rememberRegistration("kim", 3);
    server().reply(kInsertScript, "SeverChecking\nlate");
    server().hold(kInsertScript);
    openRanking();
    // The upload reaches the server while the player is still on the screen.
    for (int round = 0; round < 20000 && server().requestsTo(kInsertScript).empty(); ++round)
        engine::httpClient().moveTransfersOn(1);
    // Leaves only after the loop has seen the upload arrive. Leaving earlier could end the visit
    // before any exchange had reached the server, and there would be no late reply to test.
    back();
    wait(1.0f);  // the fade ends and the ranking scene is freed
    EXPECT_EQ(ranking(), nullptr);

    // Released only after the scene is gone. From here the exchange still completes, but it must
    // be marked as not delivered: a handler called now would run on a freed scene.
    server().releaseHeld();
    ASSERT_TRUE(awaitReplies(1));
    EXPECT_FALSE(rankingExchanges()[0].delivered);
    EXPECT_TRUE(ui().messageBoxes().empty());
    EXPECT_FALSE(logged("서버점검"));
    // The missing log line shows that the handler never ran, not just that it found nothing to do.
    EXPECT_FALSE(logged("response code:200"));
    EXPECT_TRUE(server().requestsTo(kLoadScript).empty());
}

// Holds the check's reply so that the locked state lasts as long as the test needs, then leaves by
// the home button, which the lock must not block.
TEST_F(Exchanges, NameCheckUnderWayLocksTheEntryButHomeStillLeaves) {
    server().reply(kNameCheckScript, "success");
    server().hold(kNameCheckScript);
    openRanking();
    typeName("hero");
    tapOk();
    EXPECT_TRUE(ranking()->requestPending);
    EXPECT_TRUE(loadingShown());
    // Four key releases and the OK release were heard; nothing after the lock.
    EXPECT_EQ(loggedCount("글자수: 4"), 2);
    tapKey('q');
    tapOk();
    EXPECT_EQ(typedName(), "hero");
    // Still 2, so the second OK was not heard; the unchanged name above shows the same for the
    // key.
    EXPECT_EQ(loggedCount("글자수: 4"), 2);

    tapHome();
    EXPECT_TRUE(logged("홈"));
    wait(1.0f);
    EXPECT_EQ(ranking(), nullptr);
    server().releaseHeld();
    ASSERT_TRUE(awaitReplies(1));
    EXPECT_FALSE(rankingExchanges()[0].delivered);
    engine::Preferences saved(prefsFile());
    // The reply that arrived late was "success", yet the flag stays unset because nobody received
    // it. The player remains unregistered on this device.
    EXPECT_FALSE(saved.getBool(pref::kMyNameCheck));
    // One check in all: the OK tapped during the lock sent no second request.
    EXPECT_EQ(server().requestsTo(kNameCheckScript).size(), 1u);
}

}  // namespace
