// The board's slot moved from one cluster master to another while the store is in
// use: mid-move the old master answers ASK, after it MOVED; the store follows both
// and the board stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "support/TempFolder.h"
#include "tests/server/RedisProcesses.h"
#include "server/store/RedisRankingStore.h"
#include "server/store/RedisRouter.h"

namespace {

using ranking::RegisterResult;
using ranking::SubmitResult;

// Flattens the top 20 into "name score" rows, so one comparison checks names, scores and order
// together. If the read fails, EXPECT_TRUE records it and value_or supplies an empty list, so the
// loop never touches an empty optional.
std::vector<std::string> board(ranking::RedisRankingStore& store) {
    std::vector<std::string> rows;
    auto top = store.topScores(20);
    EXPECT_TRUE(top);
    for (const auto& player : top.value_or(std::vector<ranking::RankedPlayer>{})) {
        rows.push_back(player.name + " " + std::to_string(player.score));
    }
    return rows;
}

TEST(ClusterSlotMove, StoreFollowsAskThenMoved) {
    if (!redis_test::redisInstalled()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps.sh)";
    const TempFolder folder("slot-move");
    redis_test::RedisCluster cluster(folder.path());
    std::string error;
    ASSERT_TRUE(cluster.start(error)) << error;

    // Declared before the store because the log callback holds a reference to it: locals are
    // destroyed in reverse order, so the vector outlives the store.
    std::vector<std::string> log;
    auto parsed = ranking::parseRedisAddress("redis-cluster://" + cluster.node(0).address());
    auto store = ranking::RedisRankingStore::open(
        parsed.address, [&log](const std::string& line) { log.push_back(line); }, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->registerName("kim1"), RegisterResult::Registered);
    ASSERT_EQ(store->submitScore("kim1", 500), SubmitResult::Raised);

    // Redis Cluster hashes only the text between the braces, so the three "{quarvo}" keys migrated
    // below share this slot and have to move together.
    const int slot = ranking::redisClusterSlot("{quarvo}:board");
    const int from = cluster.masterOf(slot);
    ASSERT_GE(from, 0);
    int to = -1;
    // Takes the first node that is a master and not the present owner, since a replica cannot take
    // over a slot. With no such node, `to` stays -1 and the assertion after the loop ends the
    // test.
    for (int i = 0; i < redis_test::RedisCluster::kNodes && to < 0; ++i) {
        if (i != from && redis_test::ask(cluster.node(i).port(), {"ROLE"}).empty() &&
            redis_test::ask(cluster.node(i).port(), {"INFO", "replication"}).find("role:master") != std::string::npos) {
            to = i;
        }
    }
    ASSERT_GE(to, 0);
    const int fromPort = cluster.node(from).port();
    const int toPort = cluster.node(to).port();
    std::string fromId = redis_test::ask(fromPort, {"CLUSTER", "MYID"});
    std::string toId = redis_test::ask(toPort, {"CLUSTER", "MYID"});
    std::string slotText = std::to_string(slot);

    // Mid-move: the keys are on the new master, the old one sends ASK.
    ASSERT_EQ(redis_test::ask(toPort, {"CLUSTER", "SETSLOT", slotText, "IMPORTING", fromId}), "OK");
    // The importing side is set first. Once the old master is migrating it may send clients over
    // with ASK, and the new one must already be prepared to serve them.
    ASSERT_EQ(redis_test::ask(fromPort, {"CLUSTER", "SETSLOT", slotText, "MIGRATING", toId}), "OK");
    // The KEYS form moves the three keys in one command, into database 0, with a timeout of 5000
    // ms. Redis answers NOKEY when it finds none of them, so "OK" also shows that there was data
    // to move.
    ASSERT_EQ(redis_test::ask(fromPort, {"MIGRATE", "127.0.0.1", std::to_string(toPort), "", "0", "5000", "KEYS",
                                         "{quarvo}:players", "{quarvo}:board", "{quarvo}:reach"}),
              "OK");
    EXPECT_EQ(store->registerName("lee1"), RegisterResult::Registered);
    // The name was registered before the move, so "taken" shows that the store reached the
    // migrated data and did not start an empty board on the old master.
    EXPECT_EQ(store->registerName("kim1"), RegisterResult::NameTaken);
    // Equals kim1's 500 but is reached later, which is why lee1 is expected second on the board
    // and at rank 2.
    EXPECT_EQ(store->submitScore("lee1", 500), SubmitResult::Raised);
    EXPECT_EQ(board(*store), (std::vector<std::string>{"kim1 500", "lee1 500"}));
    EXPECT_EQ(store->rankOf("lee1"), 2);

    // Move done: every master learns the new owner, the old one answers MOVED.
    for (int i = 0; i < redis_test::RedisCluster::kNodes; ++i) {
        // Naming the owner ends the importing and migrating states set above. The replies are not
        // checked: Redis refuses this command on a replica, and the loop addresses the nodes
        // whatever their role.
        redis_test::ask(cluster.node(i).port(), {"CLUSTER", "SETSLOT", slotText, "NODE", toId});
    }
    EXPECT_EQ(store->submitScore("lee1", 900), SubmitResult::Raised);
    EXPECT_EQ(store->submitScore("kim1", 100), SubmitResult::Kept);
    EXPECT_EQ(store->submitScore("nobody", 100), SubmitResult::UnknownName);
    EXPECT_EQ(board(*store), (std::vector<std::string>{"lee1 900", "kim1 500"}));
    EXPECT_EQ(store->rankOf("kim1"), 2);
    EXPECT_EQ(store->bestScore("lee1"), 900);
    bool told = false;
    for (const auto& line : log) told = told || line.find("now served by " + cluster.node(to).address()) != std::string::npos;
    EXPECT_TRUE(told) << "the move to the new master was not logged";
}

}  // namespace
