// The --store addresses an operator writes, read or refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerOptions.h"
#include "server/store/StoreAddress.h"

namespace {

using ranking::parseRedisAddress;

// Each row pairs an address with the full result expected of it, so the rows also pin what an
// address that leaves parts out falls back to: port 6379, database 0 and a wait of 1000 ms.
TEST(StoreAddress, RedisAddressesAreRead) {
    struct Case {
        const char* text;
        bool cluster;
        std::vector<std::string> nodes;
        int database;
        int replicas;
        int waitMs;
    };
    const std::vector<Case> cases = {
        {"redis://127.0.0.1:6379", false, {"127.0.0.1:6379"}, 0, 0, 1000},
        {"redis://localhost", false, {"localhost:6379"}, 0, 0, 1000},
        {"redis://10.0.0.5:7000/3", false, {"10.0.0.5:7000"}, 3, 0, 1000},
        {"redis://[::1]:7000", false, {"::1:7000"}, 0, 0, 1000},
        {"redis://db1:6380?replicas=1&wait-ms=250", false, {"db1:6380"}, 0, 1, 250},
        {"redis-cluster://127.0.0.1:7000,127.0.0.1:7001", true, {"127.0.0.1:7000", "127.0.0.1:7001"}, 0, 1, 1000},
        {"redis-cluster://a:1?replicas=0", true, {"a:1"}, 0, 0, 1000},
        {"redis-cluster://a:1,b:2,c:3?replicas=2&wait-ms=5000", true, {"a:1", "b:2", "c:3"}, 0, 2, 5000},
    };
    for (const auto& c : cases) {
        auto parsed = parseRedisAddress(c.text);
        // A refused address ends the whole test here, because the checks below would compare
        // fields that were never filled in.
        ASSERT_EQ(parsed.error, "") << c.text;
        std::vector<std::string> nodes;
        // Joining host and port again shows that the brackets of an IPv6 host are dropped:
        // [::1]:7000 comes back as ::1:7000.
        for (const auto& node : parsed.address.nodes) nodes.push_back(node.host + ":" + std::to_string(node.port));
        EXPECT_EQ(parsed.address.cluster, c.cluster) << c.text;
        EXPECT_EQ(nodes, c.nodes) << c.text;
        EXPECT_EQ(parsed.address.database, c.database) << c.text;
        EXPECT_EQ(parsed.address.replicas, c.replicas) << c.text;
        EXPECT_EQ(parsed.address.waitMs, c.waitMs) << c.text;
    }
}

TEST(StoreAddress, WrongAddressesAreRefusedWithAReason) {
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535.
    const std::vector<std::string> wrong = {
        "",
        "ranking.db",
        "http://127.0.0.1:6379",
        "redis://",
        "redis://:6379",
        "redis://host:0",
        "redis://host:65536",
        "redis://host:port",
        "redis://host:",
        "redis://a:1,b:2",              // several nodes need redis-cluster://
        "redis://host:6379/x",
        "redis://host:6379/-1",
        "redis-cluster://a:1/2",        // a cluster has only database 0
        "redis-cluster://a:1,,b:2",
        "redis://host:6379?replicas=x",
        "redis://host:6379?replicas=17",
        "redis://host:6379?wait-ms=0",
        "redis://host:6379?password=secret",
        "redis://[::1:7000",
    };
    for (const auto& text : wrong) {
        // Only the presence of a reason is checked, so its wording can change freely.
        EXPECT_NE(parseRedisAddress(text).error, "") << text;
    }
}

TEST(StoreAddress, StoreOptionChoosesRedisAndSqliteStaysTheDefault) {
    // Without the option the store address stays empty.
    EXPECT_EQ(ranking::parseServerOptions({}).options.store, "");
    auto parsed = ranking::parseServerOptions({"--store", "redis://127.0.0.1:6379"});
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.store, "redis://127.0.0.1:6379");
    EXPECT_EQ(ranking::parseServerOptions({"--store=redis-cluster://a:1"}).options.store, "redis-cluster://a:1");
    // The option as last argument has no value to take, which is an error.
    EXPECT_NE(ranking::parseServerOptions({"--store"}).error, "");
}

}  // namespace
