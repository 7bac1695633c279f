// The command line an operator types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerOptions.h"

namespace {

TEST(ServerOptions, DefaultsServeTheGameOnLoopback) {
    ranking::ParsedOptions parsed = ranking::parseServerOptions({});
    EXPECT_TRUE(parsed.error.empty());
    EXPECT_EQ(parsed.options.address, "127.0.0.1");
    EXPECT_EQ(parsed.options.port, 8088);
    EXPECT_FALSE(parsed.options.maintenance.enabled);
    EXPECT_EQ(parsed.options.threads, ranking::defaultThreads());
    EXPECT_GE(parsed.options.threads, 1);
}

TEST(ServerOptions, CommandLinesAreReadOrRefused) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{"--port", "9000", "--database", "/tmp/r.db", "--threads", "4"}, true},
        {{"--port=9000", "--maintenance", "--maintenance-message=Back soon"}, true},
        {{"--maintenance-file", "/run/quarvo/maintenance", "--quiet"}, true},
        {{"--port", "65536"}, false},
        {{"--port", "80x"}, false},
        {{"--port"}, false},
        {{"--threads", "0"}, false},
        {{"--bogus"}, false},
        {{"--bogus", "1"}, false},
        {{"--maintenance=yes"}, false},
        {{"--web-root", "build-web/site", "--cors-origin", "https://games.example.com"}, true},
        {{"--web-root="}, false},
        {{"--cors-origin", "*"}, false},
        {{"--cors-origin", "https://games.example.com/page"}, false},
        {{"--threads", "257"}, false},
        {{"--handler-threads", "0", "--max-connections", "100", "--idle-timeout", "2", "--request-timeout=3"}, true},
        {{"--handler-threads", "1025"}, false},
        {{"--max-connections", "0"}, false},
        {{"--idle-timeout", "0"}, false},
        {{"--request-timeout", "3601"}, false},
    };
    for (const auto& c : cases) {
        ranking::ParsedOptions parsed = ranking::parseServerOptions(c.arguments);
        EXPECT_EQ(parsed.error.empty(), c.accepted) << c.arguments.front() << ": " << parsed.error;
    }
    ranking::ParsedOptions parsed = ranking::parseServerOptions({"--port=9000", "--maintenance-message", "Back soon"});
    EXPECT_EQ(parsed.options.port, 9000);
    EXPECT_EQ(parsed.options.maintenance.message, "Back soon");
    EXPECT_TRUE(ranking::parseServerOptions({"--help"}).showHelp);

    ranking::ParsedOptions web = ranking::parseServerOptions(
        {"--web-root", "site", "--cors-origin", "https://a.example.com", "--cors-origin=http://127.0.0.1:9000"});
    EXPECT_EQ(web.options.webRoot, "site");
    EXPECT_EQ(web.options.corsOrigins, (std::vector<std::string>{"https://a.example.com", "http://127.0.0.1:9000"}));
    ranking::ServerOptions limits =
        ranking::parseServerOptions({"--max-connections", "100", "--idle-timeout", "2", "--request-timeout=3"}).options;
    EXPECT_EQ(limits.maxConnections, 100);
    EXPECT_EQ(limits.idleTimeoutSeconds, 2);
    EXPECT_EQ(limits.requestTimeoutSeconds, 3);
}

}  // namespace
