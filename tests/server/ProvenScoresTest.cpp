// Proven scores, name keys and flood buckets in the store itself, on every store: what
// one write keeps or refuses, a ticket that can prove one upload only, and two uploads
// of one proof at the same moment of which exactly one wins.
#include "RankingServerFixture.h"

#include <atomic>
#include <thread>

#include "server/store/StoreFactory.h"

namespace {

using ranking::ProvenResult;
using ranking::RegisterResult;

// Calls the ranking store's own methods, with no server in between, and compares each result with
// a table. Every test opens a store through the fixture, registers the names it needs, then sends
// proven scores, removals, renames or token requests and checks the result codes. The table steps
// share one store and run in order, so a step's expected result rests on the keys, scores and
// tickets left by the steps above it. The key hashes are plain 64-character fillers, because the
// tests need them to differ and nothing more.
const std::string kKim = std::string(64, 'a');  // name-key hashes
const std::string kLee = std::string(64, 'b');

// Adds direct access to the store on top of the server fixture. The store kind comes from the test
// parameter, through the same arguments the fixture supplies for a server.
class ProvenStore : public RankingServerTest {
protected:
    // Turns the fixture's flag and value pair into a StoreChoice. A failed open is reported here
    // with its error text, but EXPECT does not end the test and null is still returned, so each
    // caller asserts the pointer before using it.
    std::unique_ptr<ranking::RankingStore> openStore() {
        auto arguments = storeArguments();
        ranking::StoreChoice choice;
        // The flag decides which field gets the value: "--database" fills the database, and the
        // other store arguments carry an address.
        if (arguments[0] == "--database") choice.database = arguments[1];
        else choice.address = arguments[1];
        std::string error;
        auto store = ranking::openRankingStore(choice, {}, error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    // Builds one upload record by position, so the order here must follow the fields of
    // ProvenScore. The last value is the same for all uploads, which leaves name, score, key and
    // ticket as the things a step can vary.
    static ranking::ProvenScore proven(const std::string& name, long long score, const std::string& keyHash,
                                       const std::string& ticket) {
        return {name, score, keyHash, ticket, 4'000'000'000'000};
    }
};

// Checks that a refused upload leaves no trace. Ticket t2 is refused twice for a wrong key and
// must then still raise kim1 to 900; t4 fails on an unknown name and then works for old1; t5
// repeats the pattern for old1's second score.
TEST_P(ProvenStore, OneWriteKeepsTheTicketTheKeyAndTheScoreOrNothing) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->registerName("kim1", kKim), RegisterResult::Registered);
    ASSERT_EQ(store->registerName("old1"), RegisterResult::Registered);  // from before keys
    struct Step {
        const char* why;
        ranking::ProvenScore upload;
        ProvenResult expected;
    };
    // Order matters. The second step repeats t1 with an equal score, so TicketUsed shows that the
    // ticket is reported rather than a score that merely failed to rise. old1 has no key until the
    // upload of 300 binds kLee, and after that both kKim and an empty key are refused.
    const std::vector<Step> steps = {
        {"a first proven score", proven("kim1", 500, kKim, "t1"), ProvenResult::Raised},
        {"the same ticket again", proven("kim1", 500, kKim, "t1"), ProvenResult::TicketUsed},
        {"the same ticket for another name", proven("old1", 500, "", "t1"), ProvenResult::TicketUsed},
        {"without the key", proven("kim1", 900, "", "t2"), ProvenResult::WrongKey},
        {"with another key", proven("kim1", 900, kLee, "t2"), ProvenResult::WrongKey},
        {"the ticket a refused upload brought is still free", proven("kim1", 900, kKim, "t2"), ProvenResult::Raised},
        {"a lower proven score", proven("kim1", 100, kKim, "t3"), ProvenResult::Kept},
        {"an unknown name", proven("ghost1", 100, kKim, "t4"), ProvenResult::UnknownName},
        {"a name from before keys takes the first key", proven("old1", 300, kLee, "t4"), ProvenResult::Raised},
        {"and holds it from then on", proven("old1", 400, kKim, "t5"), ProvenResult::WrongKey},
        {"and without it", proven("old1", 400, "", "t5"), ProvenResult::WrongKey},
        {"its own key", proven("old1", 400, kLee, "t5"), ProvenResult::Raised},
    };
    // A mismatch does not stop the loop, so one early failure can bring later ones with it; the
    // first reported step is the one to look at.
    for (const auto& step : steps) EXPECT_EQ(store->submitProvenScore(step.upload), step.expected) << step.why;
    auto top = store->topScores(20);
    ASSERT_TRUE(top);
    // Two rows show that the refused upload for ghost1 did not create a name. This has to be an
    // ASSERT, as the lines below index the rows.
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0].name, "kim1");
    EXPECT_EQ((*top)[0].score, 900);
    EXPECT_EQ((*top)[1].name, "old1");
    // 400 comes from the last t5 upload, the one with old1's own key.
    EXPECT_EQ((*top)[1].score, 400);
}

// Registering is repeatable with the same key and refused otherwise. A name registered without a
// key cannot be claimed by registering it with one, unlike a proven upload, which binds the first
// key it brings.
TEST_P(ProvenStore, ANameCheckWithTheNamesOwnKeyIsAcceptedAgain) {
    auto store = openStore();
    ASSERT_TRUE(store);
    struct Step {
        const char* why;
        const char* name;
        std::string keyHash;
        RegisterResult expected;
    };
    const std::vector<Step> steps = {
        {"a free name with a key", "kim1", kKim, RegisterResult::Registered},
        {"the same name and key (a game killed after registering)", "kim1", kKim, RegisterResult::Registered},
        {"another key", "kim1", kLee, RegisterResult::NameTaken},
        {"no key", "kim1", "", RegisterResult::NameTaken},
        {"a free name without a key", "lee1", "", RegisterResult::Registered},
        {"a key for a name registered without one", "lee1", kLee, RegisterResult::NameTaken},
    };
    for (const auto& step : steps) EXPECT_EQ(store->registerName(step.name, step.keyHash), step.expected) << step.why;
    // The repeated and refused registrations must neither move kim1 from first place nor add rows,
    // so six calls leave two names.
    EXPECT_EQ(store->rankOf("kim1"), 1);
    auto top = store->topScores(20);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 2u);
}

// The moderation desk and a name's key: a removed name is free for a new player with
// a new key (or none), and a renamed player keeps the key under the new name.
TEST_P(ProvenStore, TheDeskDropsOrMovesANamesKey) {
    const std::string kPark = std::string(64, 'c');
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->registerName("kim1", kKim), RegisterResult::Registered);
    ASSERT_EQ(store->registerName("lee1", kLee), RegisterResult::Registered);
    ASSERT_EQ(store->registerName("park", kPark), RegisterResult::Registered);
    using Moderation = ranking::ModerationResult;
    // The table mixes three kinds of result, so each is cast to int and compared as a number. Act
    // selects which store method produced it and therefore which enum the expected number belongs
    // to.
    enum class Act { Register, Upload, Remove, Rename };
    struct Step {
        const char* why;
        Act act;
        std::string name;
        std::string keyOrNewName;  // the key hash, or the new name of a rename
        int expected;              // the RegisterResult, ProvenResult or ModerationResult
    };
    // Each upload gets a new ticket and a score one higher than the last: desk1 brings 101, desk2
    // brings 102, and the tenth and last brings 110. Neither a used ticket nor a lower score can
    // then decide a step, which leaves the key as the cause.
    int ticket = 0;
    auto run = [&](const Step& step) {
        switch (step.act) {
            case Act::Register: return static_cast<int>(store->registerName(step.name, step.keyOrNewName));
            case Act::Upload: {
                ++ticket;
                return static_cast<int>(store->submitProvenScore(
                    proven(step.name, 100 + ticket, step.keyOrNewName, "desk" + std::to_string(ticket))));
            }
            case Act::Remove: return static_cast<int>(store->removeName(step.name));
            case Act::Rename: return static_cast<int>(store->renameName(step.name, step.keyOrNewName));
        }
        return -1;
    };
    // Follows each key through removal and renaming. kLee holds kim1 until that name is removed
    // again, and separately moves from lee1 to lee2 and on to park. park is removed before the
    // last rename, so the new name is free by then.
    const std::vector<Step> steps = {
        {"kim1 is taken off", Act::Remove, "kim1", "", static_cast<int>(Moderation::Done)},
        {"a new player takes kim1 with a new key", Act::Register, "kim1", kLee, static_cast<int>(RegisterResult::Registered)},
        {"whose uploads count", Act::Upload, "kim1", kLee, static_cast<int>(ProvenResult::Raised)},
        {"and the old key's do not", Act::Upload, "kim1", kKim, static_cast<int>(ProvenResult::WrongKey)},
        {"kim1 is taken off again", Act::Remove, "kim1", "", static_cast<int>(Moderation::Done)},
        {"a player without a key takes it", Act::Register, "kim1", "", static_cast<int>(RegisterResult::Registered)},
        {"and binds the first key a proven upload brings", Act::Upload, "kim1", kPark, static_cast<int>(ProvenResult::Raised)},
        {"which holds it from then on", Act::Upload, "kim1", kLee, static_cast<int>(ProvenResult::WrongKey)},
        {"lee1 is renamed", Act::Rename, "lee1", "lee2", static_cast<int>(Moderation::Done)},
        {"its key uploads under the new name", Act::Upload, "lee2", kLee, static_cast<int>(ProvenResult::Raised)},
        {"another key does not", Act::Upload, "lee2", kKim, static_cast<int>(ProvenResult::WrongKey)},
        {"nor no key", Act::Upload, "lee2", "", static_cast<int>(ProvenResult::WrongKey)},
        {"its key registers the new name again", Act::Register, "lee2", kLee, static_cast<int>(RegisterResult::Registered)},
        {"the old name is free", Act::Register, "lee1", kKim, static_cast<int>(RegisterResult::Registered)},
        {"for its new owner only", Act::Upload, "lee1", kLee, static_cast<int>(ProvenResult::WrongKey)},
        {"park is taken off", Act::Remove, "park", "", static_cast<int>(Moderation::Done)},
        {"lee2 is renamed to the freed park", Act::Rename, "lee2", "park", static_cast<int>(Moderation::Done)},
        {"park now answers to lee2's key", Act::Upload, "park", kLee, static_cast<int>(ProvenResult::Raised)},
        {"not to the removed player's", Act::Upload, "park", kPark, static_cast<int>(ProvenResult::WrongKey)},
    };
    for (const auto& step : steps) EXPECT_EQ(run(step), step.expected) << step.why;
}

// Two threads use one store object and the same ticket, so checking the ticket and marking it used
// must act as one step. If both could pass the check first, both would report Raised.
TEST_P(ProvenStore, OfTwoUploadsOfOneProofAtOnceExactlyOneWins) {
    auto store = openStore();
    ASSERT_TRUE(store);
    ASSERT_EQ(store->registerName("kim1", kKim), RegisterResult::Registered);
    ASSERT_EQ(store->registerName("lee1", kLee), RegisterResult::Registered);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        const std::string ticket = "race" + std::to_string(round);
        std::atomic<int> won{0};
        std::atomic<int> used{0};
        auto upload = [&](const std::string& name, const std::string& key) {
            // The score grows with the round, so it beats whatever either name holds from earlier
            // rounds and the winner gets Raised, not Kept.
            ProvenResult result = store->submitProvenScore(proven(name, 100 + round, key, ticket));
            if (result == ProvenResult::Raised) ++won;
            if (result == ProvenResult::TicketUsed) ++used;
        };
        // The same game for one name twice, and for two names.
        std::thread first(upload, "kim1", kKim);
        // Even rounds race kim1 against lee1, odd rounds race kim1 against itself. Round 0 is two
        // names at 100, round 1 is one name twice at 101.
        std::thread second(upload, round % 2 ? "kim1" : "lee1", round % 2 ? kKim : kLee);
        first.join();
        second.join();
        // Both counts are needed: a thread that got some other result adds to neither, so a failed
        // call cannot pass as the loser. They are read after both joins, when the results are
        // final.
        EXPECT_EQ(won.load(), 1) << ticket;
        EXPECT_EQ(used.load(), 1) << ticket;
    }
}

// The bucket is chosen by the whole string, so a different address or a different prefix before
// the colon starts with its own tokens.
TEST_P(ProvenStore, EachClientHasItsOwnFloodBucket) {
    auto store = openStore();
    ASSERT_TRUE(store);
    // A new bucket holds its full three tokens, and 0 means the request may go ahead at once. The
    // fourth call finds it empty and gets a wait in milliseconds: 60,000 / 3 = 20,000 for a whole
    // token, less whatever has refilled since.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store->takeRequestToken("register:203.0.113.7", 3), 0) << i;
    auto wait = store->takeRequestToken("register:203.0.113.7", 3);
    ASSERT_TRUE(wait);
    EXPECT_GT(*wait, 0);
    EXPECT_LE(*wait, 20'000);  // a third of a minute at most for one token of three a minute
    EXPECT_EQ(store->takeRequestToken("register:203.0.113.8", 3), 0);
    EXPECT_EQ(store->takeRequestToken("list:203.0.113.7", 3), 0);
}

// A parameterized suite needs its own instantiation, even when its base class has one; without
// this the tests above would not run on any store.
INSTANTIATE_TEST_SUITE_P(Stores, ProvenStore,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

}  // namespace
