// The ranking against a server that hands out game tickets and one that does not: the
// requests that carry the best score add its proof and the name's key only for the
// first; the name and its key are saved before the name check, the flag after; a flood
// held back by the server reads as a sentence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RankingFixture.h"
#include "proof/ProofCodec.h"
#include "state/NameKey.h"
#include "support/TestNames.h"

namespace {

// A fixed key, so that whole request bodies can be compared as text.
const std::string kKey = "0123456789abcdef0123456789abcdef";
// The length is given with the bytes, so the string holds exactly these three and does not rely on
// a terminator.
const std::string kField = encodeProof("tkt.one", std::string("\x01\x77\x77", 3));

struct BodyCase {
    std::string name;
    bool ticketServer;      // the server answers the new-game script
    // A score, a space and the proof field, or empty when none was saved. The proof is sent only
    // if its score equals the best score, which is 640 in this test.
    std::string bestProof;  // saved "BestProof"
    std::string upload;     // the upload's whole body
};

class ProofFieldsOfTheUpload : public RankingFixture, public ::testing::WithParamInterface<BodyCase> {};

// A registered name makes the screen upload the score and then load the list without any typing.
// The game learns which kind of server it has from the ticket request at launch, so that reply has
// to be set before openRanking.
TEST_P(ProofFieldsOfTheUpload, GoOnlyToAServerThatHandsOutTickets) {
    const BodyCase& c = GetParam();
    // Without this line the new-game script is answered with a 404, which stands for a server that
    // knows only the three ranking scripts.
    if (c.ticketServer) server().reply(kNewGameScript, "4242 tkt.two");
    server().reply(kInsertScript, "ok");
    server().reply(kLoadScript, "kim 640\n1");
    rememberRegistration("kim", 640);
    {
        engine::Preferences prefs(prefsFile());
        // Saved before openRanking launches the game, so the key and the proof are on disk from
        // the start.
        prefs.setAll({{pref::kMyNameKey, kKey}, {pref::kBestProof, c.bestProof}});
    }
    openRanking();
    ASSERT_TRUE(settle());

    const auto uploads = server().requestsTo(kInsertScript);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].body, c.upload);
    const auto lists = server().requestsTo(kLoadScript);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].body, "UserName=kim&UserScore=640") << "the list carries no proof";
    EXPECT_EQ(ranking()->nameLabels[1]->text(), "kim");
    // A 404 for the ticket is one log line and no message.
    EXPECT_TRUE(ui().messageBoxes().empty());
    const std::string noTicket = "no ticket for the next game (HTTP 404 Not Found from " +
                                 server().baseUrl().substr(std::string("http://").size()) +
                                 "): it deals from a local seed";
    EXPECT_EQ(loggedCount(noTicket), c.ticketServer ? 0 : 1);
}

// The key goes to every server with tickets, the proof only when it fits. "512 ..." belongs to a
// lower score than 640 and is left out. The hand-edited value has the right score, but its '&'
// would add a second UserName to the body, so it is left out as well.
INSTANTIATE_TEST_SUITE_P(
    Servers, ProofFieldsOfTheUpload,
    ::testing::Values(
        BodyCase{"three scripts only, best with proof", false, "640 " + kField, "UserName=kim&UserScore=640"},
        BodyCase{"three scripts only, no proof", false, "", "UserName=kim&UserScore=640"},
        BodyCase{"tickets, best with proof", true, "640 " + kField,
                 "UserName=kim&UserScore=640&Proof=" + kField + "&UserKey=" + kKey},
        BodyCase{"tickets, best from before proofs", true, "", "UserName=kim&UserScore=640&UserKey=" + kKey},
        BodyCase{"tickets, proof of a lower score", true, "512 " + kField, "UserName=kim&UserScore=640&UserKey=" + kKey},
        BodyCase{"tickets, hand-edited proof", true, "640 abc&UserName=eve",
                 "UserName=kim&UserScore=640&UserKey=" + kKey}),
    [](const auto& info) { return caseName(info.param.name); });

class Registration : public RankingFixture {};

// No ticket reply is set, so the body must hold the name and score alone, without a UserKey.
TEST_F(Registration, NameCheckToAServerWithoutTicketsStaysAsItWas) {
    server().reply(kNameCheckScript, "fail");
    rememberBestScore(640);
    openRanking();
    typeName("hero");
    tapOk();
    ASSERT_TRUE(settle());
    const auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].body, "UserName=hero&UserScore=640");
}

// The name check is held so that the disk can be read at two moments: after OK is tapped but
// before the answer, and again after the answer. The name and key must be there at the first, the
// flag only at the second.
TEST_F(Registration, KeepsNameAndKeyBeforeTheCheckAndTheFlagAfter) {
    server().reply(kNewGameScript, "4242 tkt.two");
    server().reply(kNameCheckScript, "success");
    server().reply(kInsertScript, "ok");
    server().reply(kLoadScript, "hero 0\n1");
    server().hold(kNameCheckScript);
    openRanking();
    typeName("hero");

    int saves = 0;
    // Set just around the tap, so that only the saves made by OK are counted. It is taken off
    // again straight after, as it refers to a local variable.
    engine::Preferences::setSavedHook([&saves] { ++saves; });
    tapOk();
    engine::Preferences::setSavedHook({});
    EXPECT_EQ(saves, 1) << "name and key in one save";
    {
        // A new Preferences object on the same file shows what was really saved, not what the
        // running game holds in memory.
        engine::Preferences onDisk(prefsFile());
        EXPECT_EQ(onDisk.getString(pref::kMyName), "hero");
        EXPECT_TRUE(isNameKey(onDisk.getString(pref::kMyNameKey))) << onDisk.getString(pref::kMyNameKey);
        EXPECT_FALSE(onDisk.getBool(pref::kMyNameCheck)) << "not before the server said yes";
    }
    // The game makes this key itself, so the test has to read it back to know what the requests
    // should carry.
    const std::string key = engine::Preferences(prefsFile()).getString(pref::kMyNameKey);

    server().releaseHeld();
    ASSERT_TRUE(settle());
    engine::Preferences onDisk(prefsFile());
    EXPECT_TRUE(onDisk.getBool(pref::kMyNameCheck));
    EXPECT_EQ(onDisk.getString(pref::kMyName), "hero");
    EXPECT_EQ(onDisk.getString(pref::kMyNameKey), key) << "the key stays with the name";
    const auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].body, "UserName=hero&UserScore=0&UserKey=" + key);
    const auto uploads = server().requestsTo(kInsertScript);
    ASSERT_EQ(uploads.size(), 1u);
    // The upload that follows the accepted name carries the same key as the check; a different one
    // here would not match the name just registered.
    EXPECT_EQ(uploads[0].body, "UserName=hero&UserScore=0&UserKey=" + key);
}

TEST_F(Registration, AGameKilledDuringTheCheckAsksAgainWithTheSameKey) {
    server().reply(kNewGameScript, "4242 tkt.two");
    server().reply(kNameCheckScript, "success");
    // What a kill between the check and its answer leaves: the name and key, no flag.
    {
        engine::Preferences prefs(prefsFile());
        // kMyNameCheck is left out on purpose: a name without the flag is not yet registered.
        prefs.setAll({{pref::kMyName, "hero"}, {pref::kMyNameKey, kKey}});
    }
    openRanking();
    EXPECT_FALSE(SingleTon::getInstance()->myNameRegistered);
    // An assertion that ends the test, because typeName below needs the name entry to be on the
    // screen.
    ASSERT_EQ(ranking()->boardPanel, nullptr) << "the name entry, not the board";
    typeName("hero");
    tapOk();
    // Waits for the answer to the name check only; no replies are set here for the upload and the
    // list that may follow it.
    ASSERT_TRUE(awaitReplies(1));
    const auto checks = server().requestsTo(kNameCheckScript);
    ASSERT_EQ(checks.size(), 1u);
    // The saved key is used again for the same name. With a new key, a server that had already
    // accepted the first request would see a different owner.
    EXPECT_EQ(checks[0].body, "UserName=hero&UserScore=0&UserKey=" + kKey);
}

TEST_F(Registration, AFlagWithoutANameIsNoRegistration) {
    {
        engine::Preferences prefs(prefsFile());
        // The flag alone, with no name beside it, must lead to the name entry.
        prefs.setBool(pref::kMyNameCheck, true);
    }
    openRanking();
    EXPECT_FALSE(SingleTon::getInstance()->myNameRegistered);
    EXPECT_TRUE(logged("이름없음"));
    EXPECT_EQ(ranking()->boardPanel, nullptr) << "the name entry, not an upload of an empty name";
    // Lets any request that was sent by mistake reach the server before the check that there was
    // none.
    ASSERT_TRUE(settle());
    EXPECT_TRUE(server().requestsTo(kInsertScript).empty());
}

struct FloodCase {
    std::string name;
    bool registered;
    // The one script that answers 429; the other two answer normally.
    const char* script;
};

class HeldBackFlood : public RankingFixture, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(HeldBackFlood, IsASentenceInTheMessageBox) {
    const FloodCase& c = GetParam();
    server().reply(kNameCheckScript, "success");
    server().reply(kInsertScript, "ok");
    server().reply(kLoadScript, "kim 3\n1");
    // Has to come after the three normal replies, since one of them is for this same script.
    server().reply(c.script, "Too Many Requests");
    server().replyStatus(c.script, 429);
    // A registered name goes straight to the upload and the list. Without one the test types a
    // name, as the name check is sent only from OK.
    if (c.registered) rememberRegistration("kim", 3);
    openRanking();
    if (!c.registered) {
        typeName("hero");
        tapOk();
    }
    ASSERT_TRUE(settle());
    ASSERT_EQ(ui().messageBoxes().size(), 1u);
    EXPECT_EQ(ui().messageBoxes()[0].message,
              "The ranking server is busy right now. Please wait a minute and try again.");
    EXPECT_EQ(ui().messageBoxes()[0].title, "Quarvo");
    EXPECT_TRUE(loadingHidden());
    if (!c.registered) {
        // A request still marked as pending would keep the entry locked after the message.
        EXPECT_FALSE(ranking()->requestPending) << "the player may try again";
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, HeldBackFlood,
                         ::testing::Values(FloodCase{"name check", false, kNameCheckScript},
                                           FloodCase{"upload", true, kInsertScript},
                                           FloodCase{"list", true, kLoadScript}),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
