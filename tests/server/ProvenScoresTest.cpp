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

const std::string kKim = std::string(64, 'a');  // name-key hashes
const std::string kLee = std::string(64, 'b');

class ProvenStore : public RankingServerTest {
protected:
    std::unique_ptr<ranking::RankingStore> openStore() {
        auto arguments = storeArguments();
        ranking::StoreChoice choice;
        if (arguments[0] == "--database") choice.database = arguments[1];
        else choice.address = arguments[1];
        std::string error;
        auto store = ranking::openRankingStore(choice, {}, error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    static ranking::ProvenScore proven(const std::string& name, long long score, const std::string& keyHash,
                                       const std::string& ticket) {
        return {name, score, keyHash, ticket, 4'000'000'000'000};
    }
};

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
    for (const auto& step : steps) EXPECT_EQ(store->submitProvenScore(step.upload), step.expected) << step.why;
    auto top = store->topScores(20);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), 2u);
    EXPECT_EQ((*top)[0].name, "kim1");
    EXPECT_EQ((*top)[0].score, 900);
    EXPECT_EQ((*top)[1].name, "old1");
    EXPECT_EQ((*top)[1].score, 400);
}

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
    EXPECT_EQ(store->rankOf("kim1"), 1);
    auto top = store->topScores(20);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->size(), 2u);
}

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
            ProvenResult result = store->submitProvenScore(proven(name, 100 + round, key, ticket));
            if (result == ProvenResult::Raised) ++won;
            if (result == ProvenResult::TicketUsed) ++used;
        };
        // The same game for one name twice, and for two names.
        std::thread first(upload, "kim1", kKim);
        std::thread second(upload, round % 2 ? "kim1" : "lee1", round % 2 ? kKim : kLee);
        first.join();
        second.join();
        EXPECT_EQ(won.load(), 1) << ticket;
        EXPECT_EQ(used.load(), 1) << ticket;
    }
}

TEST_P(ProvenStore, EachClientHasItsOwnFloodBucket) {
    auto store = openStore();
    ASSERT_TRUE(store);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(store->takeRequestToken("register:203.0.113.7", 3), 0) << i;
    auto wait = store->takeRequestToken("register:203.0.113.7", 3);
    ASSERT_TRUE(wait);
    EXPECT_GT(*wait, 0);
    EXPECT_LE(*wait, 20'000);  // a third of a minute at most for one token of three a minute
    EXPECT_EQ(store->takeRequestToken("register:203.0.113.8", 3), 0);
    EXPECT_EQ(store->takeRequestToken("list:203.0.113.7", 3), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ProvenStore,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Redis, StoreKind::RedisCluster),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return storeName(info.param); });

}  // namespace
